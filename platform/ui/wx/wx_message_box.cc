#include "platform/ui/wx/wx_message_box.h"

#include <gtk/gtk.h>
#include <wx/msgdlg.h>

#include "platform/ui/backend.h"
#include "platform/ui/wx/wx_start.h"

namespace ui {
namespace {

// The generic dialog builds its contents only in ShowModal; the backend
// runs its own modal loop, so it builds them itself.
class GenericMessageDialog final : public wxGenericMessageDialog {
 public:
  using wxGenericMessageDialog::wxGenericMessageDialog;
  void Build() { DoCreateMsgdialog(); }
};

long IconStyle(uint32_t type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONSTOP:
      return wxICON_ERROR;
    case MB_ICONEXCLAMATION:
      return wxICON_WARNING;
    case MB_ICONINFORMATION:
      return wxICON_INFORMATION;
    case MB_ICONQUESTION:
      return wxICON_QUESTION;
    default:
      return 0;
  }
}

// The box's answer for a wx button id, and back; 0 and wxID_NONE for
// anything else.
int ResultOf(int wxId) {
  switch (wxId) {
    case wxID_OK:
      return IDOK;
    case wxID_YES:
      return IDYES;
    case wxID_NO:
      return IDNO;
    default:
      return 0;
  }
}

int WxIdOf(int result) {
  switch (result) {
    case IDOK:
      return wxID_OK;
    case IDYES:
      return wxID_YES;
    case IDNO:
      return wxID_NO;
    default:
      return wxID_NONE;
  }
}

}  // namespace

WxMessageBox::WxMessageBox(wxWindow* parent, std::string text, const std::string& caption,
                           uint32_t type)
    : MessageBoxUser(type), text_(std::move(text)), defaultResult_(MessageBoxDefaultResult(type)) {
  caption_ = caption;
  bool question = (type & MB_TYPEMASK) == MB_YESNO;
  long buttons = question ? wxYES_NO | wxNO_DEFAULT : wxOK;
  auto* dialog = new GenericMessageDialog(parent, wxString::FromUTF8(text_),
                                          wxString::FromUTF8(caption), buttons | IconStyle(type));
  dialog->Build();
  dialog_ = dialog;
  SetFrameButtons(dialog_, true);
  dialog_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
    int result = ResultOf(event.GetId());
    if (result != 0 && HasButton(result)) End(result);
  });
  dialog_->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    int code = event.GetKeyCode();
    if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER || code == WXK_ESCAPE) {
      End(defaultResult_);
    } else {
      event.Skip();
    }
  });
  dialog_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (event.CanVeto()) event.Veto();
    End(defaultResult_);
  });
}

WxMessageBox::~WxMessageBox() {
  CancelTimers();
  delete dialog_;
}

wxTopLevelWindow* WxMessageBox::frame() { return dialog_; }

void WxMessageBox::Show() {
  dialog_->Show();
  gtk_window_set_modal(GTK_WINDOW(dialog_->GetHandle()), TRUE);
  dialog_->Raise();
  // Focus on No as well as the default, so that a space bar does not say yes.
  if (wxWindow* no = dialog_->FindWindow(wxID_NO)) no->SetFocus();
}

void WxMessageBox::PressButton(int id) {
  if (ended()) return;
  wxWindow* button = dialog_->FindWindow(WxIdOf(id));
  if (button == nullptr) {
    End(id);
    return;
  }
  wxCommandEvent event(wxEVT_BUTTON, WxIdOf(id));
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

void WxMessageBox::PressKey(DialogKey key) {
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.m_keyCode = key == DialogKey::kEnter ? WXK_RETURN : WXK_ESCAPE;
  event.SetEventObject(dialog_);
  dialog_->GetEventHandler()->ProcessEvent(event);
}

}  // namespace ui
