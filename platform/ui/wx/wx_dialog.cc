#include "platform/ui/wx/wx_dialog.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "platform/ui/wx/drawn_controls.h"
#include "platform/ui/wx/wx_start.h"

namespace ui {
namespace {

// A closed drop-down list is as high as a line of its font and its frame,
// whatever height the template gives for the open list.
constexpr int kComboFramePixels = 8;

bool IsDrawn(ControlKind kind) {
  return kind == ControlKind::kStatic || kind == ControlKind::kGroupBox ||
         kind == ControlKind::kProgress || kind == ControlKind::kTab;
}

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }
std::string Utf8(const wxString& text) { return text.utf8_string(); }

// Sends `type` from `widget` as the widget itself reports a change.
void Emit(wxWindow* widget, wxEventType type, int value, const wxString& text = wxString()) {
  wxCommandEvent event(type, widget->GetId());
  event.SetEventObject(widget);
  event.SetInt(value);
  event.SetString(text);
  widget->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

WxDialog::WxDialog(const DialogTemplate& dialog, wxWindow* parent, DialogEvents* events,
                   bool personAnswers)
    : template_(dialog), events_(events), personAnswers_(personAnswers), model_(dialog) {
  caption_ = dialog.caption;
  font_ = DialogFont(dialog.font, dialog.pointSize);
  units_ = MeasureDialogUnits(font_);
  long style = 0;
  if (dialog.style & kDialogCaption) style |= wxCAPTION;
  if (dialog.style & kDialogSysMenu) style |= wxSYSTEM_MENU | wxCLOSE_BOX;
  dialog_ =
      new wxDialog(parent, wxID_ANY, Wx(dialog.caption), wxDefaultPosition, wxDefaultSize, style);
  gtk_style_context_add_class(gtk_widget_get_style_context(dialog_->GetHandle()),
                              kTemplateWindowStyleClass);
  SetFrameButtons(dialog_, (dialog.style & kDialogSysMenu) != 0);
  dialog_->SetFont(font_);
  dialog_->SetClientSize(units_.ToPixelsX(dialog.cx), units_.ToPixelsY(dialog.cy));
  CreateControls();
  if (dialog.style & kDialogCentered) {
    dialog_->CentreOnScreen();
  } else {
    dialog_->Move(units_.ToPixelsX(dialog.x), units_.ToPixelsY(dialog.y));
  }
  dialog_->Bind(wxEVT_CHAR_HOOK, &WxDialog::OnCharHook, this);
  dialog_->Bind(wxEVT_PAINT, &WxDialog::OnPaint, this);
  dialog_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (event.CanVeto()) event.Veto();
    Command(IDCANCEL, BN_CLICKED);
  });
}

WxDialog::~WxDialog() {
  CancelTimers();
  // Not Destroy(): its handlers point at this object, which goes now.
  delete dialog_;
}

void WxDialog::CreateControls() {
  items_.reserve(template_.controls.size());
  bool groupSinceLastRadio = true;
  wxRadioButton* noneChecked = nullptr;
  for (const ControlTemplate& c : template_.controls) {
    Item item;
    item.rect = wxRect(units_.ToPixelsX(c.x), units_.ToPixelsY(c.y), units_.ToPixelsX(c.cx),
                       units_.ToPixelsY(c.cy));
    if (c.style & kStyleGroup) groupSinceLastRadio = true;
    if (!IsDrawn(c.kind)) {
      bool startsGroup = c.kind == ControlKind::kRadioButton && groupSinceLastRadio;
      CreateWidget(c, item, startsGroup);
      if (c.kind == ControlKind::kRadioButton) {
        if (startsGroup) {
          // Joins the group as the button after its first, so every later
          // button of the group joins it too.
          noneChecked = new wxRadioButton(dialog_, wxID_ANY, "", wxPoint(0, 0), wxSize(1, 1));
          noneChecked->Hide();
          noneChecked->SetValue(true);
        }
        item.noneChecked = noneChecked;
        groupSinceLastRadio = false;
      }
    }
    items_.push_back(item);
  }
}

void WxDialog::CreateWidget(const ControlTemplate& c, Item& item, bool startsRadioGroup) {
  const int id = c.id;
  wxPoint pos = item.rect.GetPosition();
  wxSize size = item.rect.GetSize();
  wxString label = Wx(c.text);
  // Each handler reads back what the widget now shows, whether a person or
  // the scripted user changed it, before the dialog hears of it.
  switch (c.kind) {
    case ControlKind::kPushButton: {
      auto* button = new wxButton(dialog_, wxID_ANY, label, pos, size);
      if (c.style & kStyleDefault) button->SetDefault();
      button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { Command(id, BN_CLICKED); });
      item.widget = button;
      break;
    }
    case ControlKind::kCheckBox: {
      auto* box = new wxCheckBox(dialog_, wxID_ANY, label, pos, size);
      box->Bind(wxEVT_CHECKBOX, [this, id, box](wxCommandEvent&) {
        model_.SetCheck(id, box->GetValue() ? 1 : 0);
        Command(id, BN_CLICKED);
      });
      item.widget = box;
      break;
    }
    case ControlKind::kRadioButton: {
      auto* radio =
          new wxRadioButton(dialog_, wxID_ANY, label, pos, size, startsRadioGroup ? wxRB_GROUP : 0);
      radio->Bind(wxEVT_RADIOBUTTON, [this, id](wxCommandEvent&) {
        model_.CheckRadio(id);
        Command(id, BN_CLICKED);
      });
      item.widget = radio;
      break;
    }
    case ControlKind::kEdit: {
      long style = (c.style & kStyleBorder) ? 0 : wxBORDER_NONE;
      auto* edit = new wxTextCtrl(dialog_, wxID_ANY, label, pos, size, style);
      edit->Bind(wxEVT_TEXT, [this, id, edit](wxCommandEvent&) {
        model_.SetText(id, Utf8(edit->GetValue()));
        Command(id, EN_CHANGE);
      });
      item.widget = edit;
      break;
    }
    case ControlKind::kListBox: {
      long style = wxLB_SINGLE;
      if (c.style & kStyleHScroll) style |= wxLB_HSCROLL;
      if (c.style & kStyleSorted) style |= wxLB_SORT;
      auto* list = new wxListBox(dialog_, wxID_ANY, pos, size, 0, nullptr, style);
      // Scroll bars that show, as a list box's do, rather than GTK's
      // overlay indicators.
      gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(list->GetHandle()), FALSE);
      list->Bind(wxEVT_LISTBOX, [this, id, list](wxCommandEvent&) {
        model_.SetCurSel(id, list->GetSelection());
        Command(id, LBN_SELCHANGE);
      });
      item.widget = list;
      break;
    }
    case ControlKind::kComboBox: {
      wxSize closed(size.GetWidth(), dialog_->GetCharHeight() + kComboFramePixels);
      item.rect.SetHeight(closed.GetHeight());
      auto* combo = new wxChoice(dialog_, wxID_ANY, pos, closed, 0, nullptr,
                                 (c.style & kStyleSorted) ? wxCB_SORT : 0);
      combo->Bind(wxEVT_CHOICE, [this, id, combo](wxCommandEvent&) {
        model_.SetCurSel(id, combo->GetSelection());
        Command(id, CBN_SELCHANGE);
      });
      item.widget = combo;
      break;
    }
    default:
      return;
  }
  item.widget->SetFont(font_);
  if (!model_.IsVisible(id)) item.widget->Hide();
  if (!model_.IsEnabled(id)) item.widget->Disable();
  item.widget->Bind(wxEVT_SET_FOCUS, [this, id](wxFocusEvent& event) {
    if (personAnswers_) model_.SetFocus(id);
    event.Skip();
  });
}

void WxDialog::Show() {
  dialog_->Show();
  dialog_->Raise();
  Item* focused = FindItem(model_.focus());
  if (focused != nullptr && focused->widget != nullptr) focused->widget->SetFocus();
}

WxDialog::Item* WxDialog::FindItem(int id) {
  const auto& controls = model_.controls();
  for (size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].t->id == id) return &items_[i];
  }
  return nullptr;
}

void WxDialog::Command(int id, int notifyCode) { events_->OnDialogCommand(id, notifyCode); }

void WxDialog::Send(const std::optional<DialogCommand>& command) {
  if (command) Command(command->id, command->notifyCode);
}

void WxDialog::OnCharHook(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
      Send(model_.Press(DialogKey::kEscape));
      return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      Send(model_.Press(DialogKey::kEnter));
      return;
    default:
      event.Skip();
  }
}

void WxDialog::PressKey(int keyCode) {
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.m_keyCode = keyCode;
  event.SetEventObject(dialog_);
  dialog_->GetEventHandler()->ProcessEvent(event);
}

void WxDialog::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(dialog_);
  dc.SetFont(font_);
  wxColour background = dialog_->GetBackgroundColour();
  const auto& controls = model_.controls();
  for (size_t i = 0; i < controls.size(); ++i) {
    const DialogModel::Control& c = controls[i];
    if (items_[i].widget != nullptr || !c.visible || !IsDrawn(c.t->kind)) continue;
    DrawnControl drawn;
    drawn.kind = c.t->kind;
    drawn.style = c.t->style;
    drawn.rect = items_[i].rect;
    drawn.text = c.text;
    drawn.enabled = c.enabled;
    drawn.low = c.low;
    drawn.high = c.high;
    drawn.pos = c.pos;
    if (c.t->kind == ControlKind::kTab) drawn.tabs = c.items;
    drawn.selection = c.selection;
    PaintDrawnControl(dc, drawn, background);
  }
}

void WxDialog::RefreshItem(const Item& item) {
  if (item.widget == nullptr) dialog_->RefreshRect(item.rect);
}

void WxDialog::PaintText(int id) {
  Item* item = FindItem(id);
  if (item == nullptr) return;
  wxString text = Wx(model_.Find(id)->text);
  switch (model_.Find(id)->t->kind) {
    case ControlKind::kPushButton:
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
      item->widget->SetLabel(text);
      break;
    case ControlKind::kEdit:
      static_cast<wxTextCtrl*>(item->widget)->ChangeValue(text);
      break;
    default:
      RefreshItem(*item);
  }
}

void WxDialog::PaintSelection(int id) {
  Item* item = FindItem(id);
  if (item == nullptr) return;
  int selection = model_.CurSel(id);
  if (auto* list = dynamic_cast<wxListBox*>(item->widget)) {
    list->SetSelection(selection >= 0 ? selection : wxNOT_FOUND);
    if (selection >= 0) list->EnsureVisible(selection);
  } else if (auto* combo = dynamic_cast<wxChoice*>(item->widget)) {
    combo->SetSelection(selection >= 0 ? selection : wxNOT_FOUND);
  } else {
    RefreshItem(*item);
  }
}

std::string WxDialog::GetItemText(int id) { return model_.Text(id); }

void WxDialog::SetItemText(int id, const std::string& text) {
  model_.SetText(id, text);
  PaintText(id);
}

void WxDialog::EnableItem(int id, bool enable) {
  Item* item = FindItem(id);
  if (item == nullptr) return;
  model_.Enable(id, enable);
  if (item->widget != nullptr) {
    item->widget->Enable(enable);
  } else {
    RefreshItem(*item);
  }
}

bool WxDialog::IsItemEnabled(int id) { return model_.IsEnabled(id); }

void WxDialog::ShowItem(int id, bool show) {
  Item* item = FindItem(id);
  if (item == nullptr) return;
  model_.Show(id, show);
  if (item->widget != nullptr) {
    item->widget->Show(show);
  } else {
    RefreshItem(*item);
  }
}

bool WxDialog::IsItemVisible(int id) { return model_.IsVisible(id); }

void WxDialog::SetCheck(int id, int state) {
  Item* item = FindItem(id);
  if (item == nullptr) return;
  model_.SetCheck(id, state);
  if (auto* box = dynamic_cast<wxCheckBox*>(item->widget)) {
    box->SetValue(state != 0);
  } else if (auto* radio = dynamic_cast<wxRadioButton*>(item->widget)) {
    if (state != 0) {
      radio->SetValue(true);
    } else if (radio->GetValue() && item->noneChecked != nullptr) {
      item->noneChecked->SetValue(true);
    }
  }
}

int WxDialog::GetCheck(int id) { return model_.Check(id); }

void WxDialog::SetFocus(int id) {
  model_.SetFocus(id);
  Item* item = FindItem(id);
  if (item != nullptr && item->widget != nullptr) item->widget->SetFocus();
}

int WxDialog::AddString(int id, const std::string& text) {
  Item* item = FindItem(id);
  if (item == nullptr) return -1;
  // A sorted widget chooses the place; the model takes the entry there.
  if (auto* list = dynamic_cast<wxControlWithItems*>(item->widget)) {
    return model_.InsertString(id, list->Append(Wx(text)), text);
  }
  int index = model_.AddString(id, text);
  RefreshItem(*item);
  return index;
}

void WxDialog::DeleteString(int id, int index) {
  Item* item = FindItem(id);
  if (item == nullptr || index < 0 || index >= model_.Count(id)) return;
  model_.DeleteString(id, index);
  auto* list = dynamic_cast<wxControlWithItems*>(item->widget);
  if (list == nullptr) {
    RefreshItem(*item);
    return;
  }
  list->Delete(index);
  if (list->GetSelection() != model_.CurSel(id)) PaintSelection(id);
}

void WxDialog::ResetContent(int id) {
  Item* item = FindItem(id);
  if (item == nullptr) return;
  model_.ResetContent(id);
  if (auto* list = dynamic_cast<wxControlWithItems*>(item->widget)) {
    list->Clear();
  } else {
    RefreshItem(*item);
  }
}

int WxDialog::GetCount(int id) { return model_.Count(id); }

std::string WxDialog::GetString(int id, int index) { return model_.String(id, index); }

int WxDialog::GetCurSel(int id) { return model_.CurSel(id); }

void WxDialog::SetCurSel(int id, int index) {
  model_.SetCurSel(id, index);
  PaintSelection(id);
}

void WxDialog::SetHorizontalExtent(int id, int pixels) {
  model_.SetHorizontalExtent(id, pixels);
  Item* item = FindItem(id);
  auto* list = item ? dynamic_cast<wxListBox*>(item->widget) : nullptr;
  if (list == nullptr) return;
  // The list scrolls sideways over `pixels` of width, as the extent asks.
  GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(list->m_treeview), 0);
  if (column != nullptr) gtk_tree_view_column_set_min_width(column, std::max(pixels, 0));
}

void WxDialog::SetRange(int id, int low, int high) {
  model_.SetRange(id, low, high);
  if (Item* item = FindItem(id)) RefreshItem(*item);
}

void WxDialog::SetPos(int id, int pos) {
  model_.SetPos(id, pos);
  if (Item* item = FindItem(id)) RefreshItem(*item);
}

int WxDialog::GetPos(int id) { return model_.Pos(id); }

Rect WxDialog::GetWindowRect() {
  wxRect r = dialog_->GetScreenRect();
  return {r.x, r.y, r.x + r.width, r.y + r.height};
}

void WxDialog::MoveWindow(const Rect& rect) {
  dialog_->SetSize(rect.left, rect.top, rect.width(), rect.height());
}

Rect WxDialog::GetItemClientRect(int id) {
  Item* item = FindItem(id);
  if (item == nullptr) return {};
  return {0, 0, item->rect.width, item->rect.height};
}

void WxDialog::BringToTop() { dialog_->Raise(); }

void WxDialog::UpdateNow() { dialog_->Update(); }

void WxDialog::SetTimer(int timerId, int periodMs) {
  KillTimer(timerId);
  auto timer = std::make_unique<wxTimer>();
  timer->Bind(wxEVT_TIMER, [this, timerId](wxTimerEvent&) {
    if (ended() || WxPumping()) return;
    events_->OnDialogTimer(timerId);
  });
  timer->Start(std::max(periodMs, 1));
  timers_[timerId] = std::move(timer);
}

void WxDialog::KillTimer(int timerId) {
  auto it = timers_.find(timerId);
  if (it == timers_.end()) return;
  it->second->Stop();
  killed_.push_back(std::move(it->second));
  timers_.erase(it);
}

void WxDialog::CancelTimers() {
  WxModal::CancelTimers();
  for (auto& [id, timer] : timers_) timer->Stop();
  for (auto& timer : killed_) timer->Stop();
}

void WxDialog::setText(int id, const std::string& text) {
  std::optional<DialogCommand> command = model_.Type(id, text);
  if (!command) return;
  Item* item = FindItem(id);
  if (auto* edit = dynamic_cast<wxTextCtrl*>(item->widget)) {
    edit->ChangeValue(Wx(text));
    edit->SetFocus();
    // One change, as the headless user's typing makes.
    Emit(edit, wxEVT_TEXT, 0, edit->GetValue());
    return;
  }
  PaintText(id);
  Send(command);
}

void WxDialog::click(int id) {
  std::optional<DialogCommand> command = model_.Click(id);
  if (!command) return;
  Item* item = FindItem(id);
  if (auto* box = dynamic_cast<wxCheckBox*>(item->widget)) {
    box->SetValue(model_.Check(id) != 0);
    box->SetFocus();
    Emit(box, wxEVT_CHECKBOX, box->GetValue() ? 1 : 0);
  } else if (auto* radio = dynamic_cast<wxRadioButton*>(item->widget)) {
    radio->SetValue(true);
    radio->SetFocus();
    Emit(radio, wxEVT_RADIOBUTTON, 1);
  } else if (auto* button = dynamic_cast<wxButton*>(item->widget)) {
    button->SetFocus();
    Emit(button, wxEVT_BUTTON, 0);
  } else {
    Send(command);
  }
}

void WxDialog::select(int id, int index) {
  std::optional<DialogCommand> command = model_.Select(id, index);
  if (!command) return;
  Item* item = FindItem(id);
  if (auto* list = dynamic_cast<wxListBox*>(item->widget)) {
    PaintSelection(id);
    list->SetFocus();
    Emit(list, wxEVT_LISTBOX, index, list->GetString(index));
  } else if (auto* combo = dynamic_cast<wxChoice*>(item->widget)) {
    PaintSelection(id);
    combo->SetFocus();
    Emit(combo, wxEVT_CHOICE, index, combo->GetString(index));
  } else {
    RefreshItem(*item);
    Send(command);
  }
}

void WxDialog::key(const std::string& name) {
  std::optional<DialogKey> key = model_.KeyNamed(name);
  if (key) PressKey(*key == DialogKey::kEnter ? WXK_RETURN : WXK_ESCAPE);
}

std::vector<std::string> WxDialog::items(int id) {
  const DialogModel::Control* c = model_.Find(id);
  return c ? c->items : std::vector<std::string>{};
}

}  // namespace ui
