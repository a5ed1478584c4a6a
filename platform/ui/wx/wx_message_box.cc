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
    default:
      return 0;
  }
}

}  // namespace

WxMessageBox::WxMessageBox(wxWindow* parent, std::string text, const std::string& caption,
                           uint32_t type)
    : text_(std::move(text)) {
  caption_ = caption;
  auto* dialog = new GenericMessageDialog(parent, wxString::FromUTF8(text_),
                                          wxString::FromUTF8(caption), wxOK | IconStyle(type));
  dialog->Build();
  dialog_ = dialog;
  SetFrameButtons(dialog_, true);
  dialog_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { End(IDOK); });
  dialog_->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    int code = event.GetKeyCode();
    if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER || code == WXK_ESCAPE) {
      End(IDOK);
    } else {
      event.Skip();
    }
  });
  dialog_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (event.CanVeto()) event.Veto();
    End(IDOK);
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
}

void WxMessageBox::PressOk() {
  if (ended()) return;
  wxWindow* ok = dialog_->FindWindow(wxID_OK);
  if (ok == nullptr) {
    End(IDOK);
    return;
  }
  wxCommandEvent event(wxEVT_BUTTON, wxID_OK);
  event.SetEventObject(ok);
  ok->GetEventHandler()->ProcessEvent(event);
}

void WxMessageBox::PressKey(DialogKey key) {
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.m_keyCode = key == DialogKey::kEnter ? WXK_RETURN : WXK_ESCAPE;
  event.SetEventObject(dialog_);
  dialog_->GetEventHandler()->ProcessEvent(event);
}

}  // namespace ui
