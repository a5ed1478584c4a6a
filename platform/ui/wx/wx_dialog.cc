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

std::vector<std::string> SplitTabs(const std::string& text) {
  std::vector<std::string> tabs;
  size_t start = 0;
  for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) {
    tabs.push_back(text.substr(start, bar - start));
  }
  tabs.push_back(text.substr(start));
  return tabs;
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
    : template_(dialog), events_(events), personAnswers_(personAnswers) {
  caption_ = dialog.caption;
  font_ = DialogFont(dialog.font, dialog.pointSize);
  units_ = MeasureDialogUnits(font_);
  long style = 0;
  if (dialog.style & kDialogCaption) style |= wxCAPTION;
  if (dialog.style & kDialogSysMenu) style |= wxSYSTEM_MENU | wxCLOSE_BOX;
  dialog_ = new wxDialog(parent, wxID_ANY, Wx(dialog.caption), wxDefaultPosition, wxDefaultSize,
                         style);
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
  for (const Item& item : items_) {
    if ((item.t->style & kStyleTabStop) && item.visible && item.enabled) {
      focus_ = item.t->id;
      break;
    }
  }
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
    item.t = &c;
    item.text = c.text;
    item.visible = (c.style & kStyleHidden) == 0;
    item.enabled = (c.style & kStyleDisabled) == 0;
    item.rect = wxRect(units_.ToPixelsX(c.x), units_.ToPixelsY(c.y), units_.ToPixelsX(c.cx),
                       units_.ToPixelsY(c.cy));
    if (c.kind == ControlKind::kTab) {
      item.tabs = SplitTabs(c.text);
      item.selection = 0;
    }
    if (c.style & kStyleGroup) groupSinceLastRadio = true;
    if (!IsDrawn(c.kind)) {
      bool startsGroup = c.kind == ControlKind::kRadioButton && groupSinceLastRadio;
      CreateWidget(item, startsGroup);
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
    items_.push_back(std::move(item));
  }
}

void WxDialog::CreateWidget(Item& item, bool startsRadioGroup) {
  const ControlTemplate& c = *item.t;
  const int id = c.id;
  wxPoint pos = item.rect.GetPosition();
  wxSize size = item.rect.GetSize();
  wxString label = Wx(c.text);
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
      box->Bind(wxEVT_CHECKBOX, [this, id](wxCommandEvent&) { Command(id, BN_CLICKED); });
      item.widget = box;
      break;
    }
    case ControlKind::kRadioButton: {
      auto* radio =
          new wxRadioButton(dialog_, wxID_ANY, label, pos, size, startsRadioGroup ? wxRB_GROUP : 0);
      radio->Bind(wxEVT_RADIOBUTTON, [this, id](wxCommandEvent&) { Command(id, BN_CLICKED); });
      item.widget = radio;
      break;
    }
    case ControlKind::kEdit: {
      long style = (c.style & kStyleBorder) ? 0 : wxBORDER_NONE;
      auto* edit = new wxTextCtrl(dialog_, wxID_ANY, label, pos, size, style);
      edit->Bind(wxEVT_TEXT, [this, id](wxCommandEvent&) { Command(id, EN_CHANGE); });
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
      list->Bind(wxEVT_LISTBOX, [this, id](wxCommandEvent&) { Command(id, LBN_SELCHANGE); });
      item.widget = list;
      break;
    }
    case ControlKind::kComboBox: {
      wxSize closed(size.GetWidth(), dialog_->GetCharHeight() + kComboFramePixels);
      item.rect.SetHeight(closed.GetHeight());
      auto* combo = new wxChoice(dialog_, wxID_ANY, pos, closed, 0, nullptr,
                                 (c.style & kStyleSorted) ? wxCB_SORT : 0);
      combo->Bind(wxEVT_CHOICE, [this, id](wxCommandEvent&) { Command(id, CBN_SELCHANGE); });
      item.widget = combo;
      break;
    }
    default:
      return;
  }
  item.widget->SetFont(font_);
  if (!item.visible) item.widget->Hide();
  if (!item.enabled) item.widget->Disable();
  item.widget->Bind(wxEVT_SET_FOCUS, [this, id](wxFocusEvent& event) {
    if (personAnswers_) focus_ = id;
    event.Skip();
  });
}

void WxDialog::Show() {
  dialog_->Show();
  dialog_->Raise();
  Item* focused = Find(focus_);
  if (focused != nullptr && focused->widget != nullptr) focused->widget->SetFocus();
}

WxDialog::Item* WxDialog::Find(int id) {
  for (Item& item : items_) {
    if (item.t->id == id) return &item;
  }
  return nullptr;
}

WxDialog::Item* WxDialog::Usable(int id, const char* action) {
  Item* item = Find(id);
  std::string problem;
  if (item == nullptr) {
    problem = "there is no control ";
  } else if (!item->visible) {
    problem = "cannot " + std::string(action) + " hidden control ";
  } else if (!item->enabled) {
    problem = "cannot " + std::string(action) + " disabled control ";
  } else {
    return item;
  }
  GetUser().AddError("'" + caption_ + "': " + problem + std::to_string(id));
  return nullptr;
}

void WxDialog::Command(int id, int notifyCode) { events_->OnDialogCommand(id, notifyCode); }

int WxDialog::DefaultButton() {
  if (Item* f = Find(focus_); f && f->t->kind == ControlKind::kPushButton) return focus_;
  for (const Item& item : items_) {
    if (item.t->kind == ControlKind::kPushButton && (item.t->style & kStyleDefault)) {
      return item.t->id;
    }
  }
  return IDOK;
}

void WxDialog::OnCharHook(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
      Command(IDCANCEL, BN_CLICKED);
      return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: {
      int id = DefaultButton();
      Item* button = Find(id);
      if (button == nullptr || (button->enabled && button->visible)) Command(id, BN_CLICKED);
      return;
    }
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
  for (const Item& item : items_) {
    if (item.widget != nullptr || !item.visible || !IsDrawn(item.t->kind)) continue;
    DrawnControl drawn;
    drawn.kind = item.t->kind;
    drawn.style = item.t->style;
    drawn.rect = item.rect;
    drawn.text = item.text;
    drawn.enabled = item.enabled;
    drawn.low = item.low;
    drawn.high = item.high;
    drawn.pos = item.pos;
    drawn.tabs = item.tabs;
    drawn.selection = item.selection;
    PaintDrawnControl(dc, drawn, background);
  }
}

void WxDialog::RefreshItem(const Item& item) {
  if (item.widget == nullptr) dialog_->RefreshRect(item.rect);
}

std::string WxDialog::GetItemText(int id) {
  Item* item = Find(id);
  if (item == nullptr) return "";
  switch (item->t->kind) {
    case ControlKind::kComboBox: {
      auto* combo = static_cast<wxChoice*>(item->widget);
      int selection = combo->GetSelection();
      return selection >= 0 ? Utf8(combo->GetString(selection)) : "";
    }
    case ControlKind::kEdit:
      return Utf8(static_cast<wxTextCtrl*>(item->widget)->GetValue());
    default:
      return item->text;
  }
}

void WxDialog::SetItemText(int id, const std::string& text) {
  Item* item = Find(id);
  if (item == nullptr) return;
  item->text = text;
  switch (item->t->kind) {
    case ControlKind::kPushButton:
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
      item->widget->SetLabel(Wx(text));
      break;
    case ControlKind::kEdit:
      static_cast<wxTextCtrl*>(item->widget)->ChangeValue(Wx(text));
      break;
    default:
      RefreshItem(*item);
  }
}

void WxDialog::EnableItem(int id, bool enable) {
  Item* item = Find(id);
  if (item == nullptr) return;
  item->enabled = enable;
  if (item->widget != nullptr) {
    item->widget->Enable(enable);
  } else {
    RefreshItem(*item);
  }
}

bool WxDialog::IsItemEnabled(int id) {
  Item* item = Find(id);
  return item != nullptr && item->enabled;
}

void WxDialog::ShowItem(int id, bool show) {
  Item* item = Find(id);
  if (item == nullptr) return;
  item->visible = show;
  if (item->widget != nullptr) {
    item->widget->Show(show);
  } else {
    RefreshItem(*item);
  }
}

bool WxDialog::IsItemVisible(int id) {
  Item* item = Find(id);
  return item != nullptr && item->visible;
}

void WxDialog::SetCheck(int id, int state) {
  Item* item = Find(id);
  if (item == nullptr) return;
  if (item->t->kind == ControlKind::kCheckBox) {
    static_cast<wxCheckBox*>(item->widget)->SetValue(state != 0);
  } else if (item->t->kind == ControlKind::kRadioButton) {
    auto* radio = static_cast<wxRadioButton*>(item->widget);
    if (state != 0) {
      radio->SetValue(true);
    } else if (radio->GetValue() && item->noneChecked != nullptr) {
      item->noneChecked->SetValue(true);
    }
  } else {
    item->check = state;
  }
}

int WxDialog::GetCheck(int id) {
  Item* item = Find(id);
  if (item == nullptr) return 0;
  if (item->t->kind == ControlKind::kCheckBox) {
    return static_cast<wxCheckBox*>(item->widget)->GetValue() ? 1 : 0;
  }
  if (item->t->kind == ControlKind::kRadioButton) {
    return static_cast<wxRadioButton*>(item->widget)->GetValue() ? 1 : 0;
  }
  return item->check;
}

void WxDialog::SetFocus(int id) {
  focus_ = id;
  Item* item = Find(id);
  if (item != nullptr && item->widget != nullptr) item->widget->SetFocus();
}

int WxDialog::AddString(int id, const std::string& text) {
  Item* item = Find(id);
  if (item == nullptr) return -1;
  if (item->t->kind == ControlKind::kListBox) {
    return static_cast<wxListBox*>(item->widget)->Append(Wx(text));
  }
  if (item->t->kind == ControlKind::kComboBox) {
    return static_cast<wxChoice*>(item->widget)->Append(Wx(text));
  }
  item->tabs.push_back(text);
  RefreshItem(*item);
  return static_cast<int>(item->tabs.size()) - 1;
}

void WxDialog::DeleteString(int id, int index) {
  Item* item = Find(id);
  if (item == nullptr || index < 0 || index >= GetCount(id)) return;
  if (item->t->kind == ControlKind::kListBox || item->t->kind == ControlKind::kComboBox) {
    dynamic_cast<wxControlWithItems*>(item->widget)->Delete(index);
    return;
  }
  item->tabs.erase(item->tabs.begin() + index);
  if (item->selection == index) {
    item->selection = -1;
  } else if (item->selection > index) {
    --item->selection;
  }
  RefreshItem(*item);
}

void WxDialog::ResetContent(int id) {
  Item* item = Find(id);
  if (item == nullptr) return;
  if (auto* list = dynamic_cast<wxControlWithItems*>(item->widget)) {
    list->Clear();
    return;
  }
  item->tabs.clear();
  item->selection = -1;
  RefreshItem(*item);
}

int WxDialog::GetCount(int id) {
  Item* item = Find(id);
  if (item == nullptr) return 0;
  if (auto* list = dynamic_cast<wxControlWithItems*>(item->widget)) {
    return static_cast<int>(list->GetCount());
  }
  return static_cast<int>(item->tabs.size());
}

std::string WxDialog::GetString(int id, int index) {
  Item* item = Find(id);
  if (item == nullptr || index < 0 || index >= GetCount(id)) return "";
  if (auto* list = dynamic_cast<wxControlWithItems*>(item->widget)) {
    return Utf8(list->GetString(index));
  }
  return item->tabs[index];
}

int WxDialog::GetCurSel(int id) {
  Item* item = Find(id);
  if (item == nullptr) return -1;
  if (auto* list = dynamic_cast<wxControlWithItems*>(item->widget)) {
    return list->GetSelection();
  }
  return item->selection;
}

void WxDialog::SetCurSel(int id, int index) {
  Item* item = Find(id);
  if (item == nullptr) return;
  bool valid = index >= 0 && index < GetCount(id);
  if (auto* list = dynamic_cast<wxListBox*>(item->widget)) {
    list->SetSelection(valid ? index : wxNOT_FOUND);
    if (valid) list->EnsureVisible(index);
  } else if (auto* combo = dynamic_cast<wxChoice*>(item->widget)) {
    combo->SetSelection(valid ? index : wxNOT_FOUND);
  } else {
    item->selection = valid ? index : -1;
    RefreshItem(*item);
  }
}

void WxDialog::SetHorizontalExtent(int id, int pixels) {
  Item* item = Find(id);
  auto* list = item ? dynamic_cast<wxListBox*>(item->widget) : nullptr;
  if (list == nullptr) return;
  // The list scrolls sideways over `pixels` of width, as the extent asks.
  GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(list->m_treeview), 0);
  if (column != nullptr) gtk_tree_view_column_set_min_width(column, std::max(pixels, 0));
}

void WxDialog::SetRange(int id, int low, int high) {
  Item* item = Find(id);
  if (item == nullptr) return;
  item->low = low;
  item->high = high;
  RefreshItem(*item);
}

void WxDialog::SetPos(int id, int pos) {
  Item* item = Find(id);
  if (item == nullptr) return;
  item->pos = std::clamp(pos, item->low, std::max(item->low, item->high));
  RefreshItem(*item);
}

ProgressBar WxDialog::progress(int id) {
  Item* item = Find(id);
  if (item == nullptr || item->t->kind != ControlKind::kProgress) return {};
  return {item->low, item->high, item->pos};
}

int WxDialog::GetPos(int id) {
  Item* item = Find(id);
  return item ? item->pos : 0;
}

Rect WxDialog::GetWindowRect() {
  wxRect r = dialog_->GetScreenRect();
  return {r.x, r.y, r.x + r.width, r.y + r.height};
}

void WxDialog::MoveWindow(const Rect& rect) {
  dialog_->SetSize(rect.left, rect.top, rect.width(), rect.height());
}

Rect WxDialog::GetItemClientRect(int id) {
  Item* item = Find(id);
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
  Item* item = Usable(id, "type into");
  if (item == nullptr) return;
  focus_ = id;
  if (item->t->kind == ControlKind::kEdit) {
    auto* edit = static_cast<wxTextCtrl*>(item->widget);
    edit->ChangeValue(Wx(text));
    edit->SetFocus();
    // One change, as the headless user's typing makes.
    Emit(edit, wxEVT_TEXT, 0, edit->GetValue());
    return;
  }
  SetItemText(id, text);
  Command(id, EN_CHANGE);
}

void WxDialog::click(int id) {
  Item* item = Usable(id, "click");
  if (item == nullptr) return;
  ControlKind kind = item->t->kind;
  if (kind == ControlKind::kTab) return;
  if (kind != ControlKind::kStatic) focus_ = id;
  switch (kind) {
    case ControlKind::kCheckBox: {
      auto* box = static_cast<wxCheckBox*>(item->widget);
      box->SetValue(!box->GetValue());
      box->SetFocus();
      Emit(box, wxEVT_CHECKBOX, box->GetValue() ? 1 : 0);
      return;
    }
    case ControlKind::kRadioButton: {
      auto* radio = static_cast<wxRadioButton*>(item->widget);
      radio->SetValue(true);
      radio->SetFocus();
      Emit(radio, wxEVT_RADIOBUTTON, 1);
      return;
    }
    case ControlKind::kPushButton:
      item->widget->SetFocus();
      Emit(item->widget, wxEVT_BUTTON, 0);
      return;
    default:
      Command(id, BN_CLICKED);
  }
}

void WxDialog::select(int id, int index) {
  Item* item = Usable(id, "select in");
  if (item == nullptr) return;
  if (index < 0 || index >= GetCount(id)) {
    GetUser().AddError("'" + caption_ + "': no item " + std::to_string(index) + " in control " +
                       std::to_string(id));
    return;
  }
  focus_ = id;
  if (auto* list = dynamic_cast<wxListBox*>(item->widget)) {
    list->SetSelection(index);
    list->EnsureVisible(index);
    list->SetFocus();
    Emit(list, wxEVT_LISTBOX, index, list->GetString(index));
  } else if (auto* combo = dynamic_cast<wxChoice*>(item->widget)) {
    combo->SetSelection(index);
    combo->SetFocus();
    Emit(combo, wxEVT_CHOICE, index, combo->GetString(index));
  } else {
    item->selection = index;
    RefreshItem(*item);
    Command(id, LBN_SELCHANGE);
  }
}

void WxDialog::key(const std::string& name) {
  if (name == "Escape") {
    PressKey(WXK_ESCAPE);
  } else if (name == "Enter") {
    PressKey(WXK_RETURN);
  } else {
    GetUser().AddError("'" + caption_ + "': unknown key " + name);
  }
}

std::vector<std::string> WxDialog::items(int id) {
  std::vector<std::string> out;
  for (int i = 0, n = GetCount(id); i < n; ++i) out.push_back(GetString(id, i));
  return out;
}

}  // namespace ui
