#include "platform/ui/dialog_model.h"

#include <algorithm>

#include "platform/ui/window.h"

namespace ui {
namespace {

std::vector<std::string> SplitTabs(const std::string& text) {
  std::vector<std::string> tabs;
  size_t start = 0;
  for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) {
    tabs.push_back(text.substr(start, bar - start));
  }
  tabs.push_back(text.substr(start));
  return tabs;
}

bool InRange(const DialogModel::Control& c, int index) {
  return index >= 0 && index < static_cast<int>(c.items.size());
}

}  // namespace

DialogModel::DialogModel(const DialogTemplate& dialog) : caption_(dialog.caption) {
  controls_.reserve(dialog.controls.size());
  for (const ControlTemplate& t : dialog.controls) {
    Control c;
    c.t = &t;
    c.text = t.text;
    c.enabled = (t.style & kStyleDisabled) == 0;
    c.visible = (t.style & kStyleHidden) == 0;
    if (t.kind == ControlKind::kTab) {
      c.items = SplitTabs(t.text);
      c.selection = 0;
    }
    controls_.push_back(std::move(c));
  }
  for (const Control& c : controls_) {
    if ((c.t->style & kStyleTabStop) && c.visible && c.enabled) {
      focus_ = c.t->id;
      break;
    }
  }
}

DialogModel::Control* DialogModel::Find(int id) {
  for (Control& c : controls_) {
    if (c.t->id == id) return &c;
  }
  return nullptr;
}

const DialogModel::Control* DialogModel::Find(int id) const {
  return const_cast<DialogModel*>(this)->Find(id);
}

std::string DialogModel::Text(int id) const {
  const Control* c = Find(id);
  if (c == nullptr) return "";
  if (c->t->kind == ControlKind::kComboBox) {
    return InRange(*c, c->selection) ? c->items[c->selection] : "";
  }
  return c->text;
}

void DialogModel::SetText(int id, const std::string& text) {
  if (Control* c = Find(id)) c->text = text;
}

bool DialogModel::IsEnabled(int id) const {
  const Control* c = Find(id);
  return c != nullptr && c->enabled;
}

void DialogModel::Enable(int id, bool enable) {
  if (Control* c = Find(id)) c->enabled = enable;
}

bool DialogModel::IsVisible(int id) const {
  const Control* c = Find(id);
  return c != nullptr && c->visible;
}

void DialogModel::Show(int id, bool show) {
  if (Control* c = Find(id)) c->visible = show;
}

int DialogModel::Check(int id) const {
  const Control* c = Find(id);
  return c ? c->check : 0;
}

void DialogModel::SetCheck(int id, int state) {
  if (Control* c = Find(id)) c->check = state;
}

int DialogModel::Count(int id) const {
  const Control* c = Find(id);
  return c ? static_cast<int>(c->items.size()) : 0;
}

std::string DialogModel::String(int id, int index) const {
  const Control* c = Find(id);
  if (c == nullptr || !InRange(*c, index)) return "";
  return c->items[index];
}

int DialogModel::InsertString(int id, int index, const std::string& text) {
  Control* c = Find(id);
  if (c == nullptr) return -1;
  if (!InRange(*c, index)) index = static_cast<int>(c->items.size());
  c->items.insert(c->items.begin() + index, text);
  if (c->selection >= index) ++c->selection;
  return index;
}

void DialogModel::DeleteString(int id, int index) {
  Control* c = Find(id);
  if (c == nullptr || !InRange(*c, index)) return;
  c->items.erase(c->items.begin() + index);
  if (c->selection == index) {
    c->selection = -1;
  } else if (c->selection > index) {
    --c->selection;
  }
}

void DialogModel::ResetContent(int id) {
  if (Control* c = Find(id)) {
    c->items.clear();
    c->selection = -1;
  }
}

int DialogModel::CurSel(int id) const {
  const Control* c = Find(id);
  return c ? c->selection : -1;
}

void DialogModel::SetCurSel(int id, int index) {
  if (Control* c = Find(id)) c->selection = InRange(*c, index) ? index : -1;
}

void DialogModel::SetHorizontalExtent(int id, int pixels) {
  if (Control* c = Find(id)) c->extent = pixels;
}

void DialogModel::SetRange(int id, int low, int high) {
  if (Control* c = Find(id)) {
    c->low = low;
    c->high = high;
  }
}

void DialogModel::SetPos(int id, int pos) {
  if (Control* c = Find(id)) c->pos = std::clamp(pos, c->low, std::max(c->low, c->high));
}

int DialogModel::Pos(int id) const {
  const Control* c = Find(id);
  return c ? c->pos : 0;
}

ProgressBar DialogModel::Progress(int id) const {
  const Control* c = Find(id);
  if (c == nullptr || c->t->kind != ControlKind::kProgress) return {};
  return {c->low, c->high, c->pos};
}

std::optional<DialogCommand> DialogModel::Type(int id, const std::string& text) {
  Control* c = Usable(id, "type into");
  if (c == nullptr) return std::nullopt;
  c->text = text;
  focus_ = id;
  return DialogCommand{id, EN_CHANGE};
}

std::optional<DialogCommand> DialogModel::Click(int id) {
  Control* c = Usable(id, "click");
  if (c == nullptr) return std::nullopt;
  switch (c->t->kind) {
    case ControlKind::kTab:
      return std::nullopt;
    case ControlKind::kCheckBox:
      c->check = c->check ? 0 : 1;
      break;
    case ControlKind::kRadioButton:
      CheckRadio(c);
      break;
    default:
      break;
  }
  if (c->t->kind != ControlKind::kStatic) focus_ = id;
  return DialogCommand{id, BN_CLICKED};
}

std::optional<DialogCommand> DialogModel::Select(int id, int index) {
  Control* c = Usable(id, "select in");
  if (c == nullptr) return std::nullopt;
  if (!InRange(*c, index)) {
    GetUser().AddError("'" + caption_ + "': no item " + std::to_string(index) + " in control " +
                       std::to_string(id));
    return std::nullopt;
  }
  c->selection = index;
  focus_ = id;
  return DialogCommand{id, c->t->kind == ControlKind::kComboBox ? CBN_SELCHANGE : LBN_SELCHANGE};
}

std::optional<DialogKey> DialogModel::KeyNamed(const std::string& name) {
  if (name == "Enter") return DialogKey::kEnter;
  if (name == "Escape") return DialogKey::kEscape;
  GetUser().AddError("'" + caption_ + "': unknown key " + name);
  return std::nullopt;
}

std::optional<DialogCommand> DialogModel::Press(DialogKey key) {
  if (key == DialogKey::kEscape) return DialogCommand{IDCANCEL, BN_CLICKED};
  int id = DefaultButton();
  const Control* c = Find(id);
  if (c != nullptr && !(c->enabled && c->visible)) return std::nullopt;
  return DialogCommand{id, BN_CLICKED};
}

int DialogModel::DefaultButton() const {
  if (const Control* f = Find(focus_); f && f->t->kind == ControlKind::kPushButton) return focus_;
  for (const Control& c : controls_) {
    if (c.t->kind == ControlKind::kPushButton && (c.t->style & kStyleDefault)) return c.t->id;
  }
  return IDOK;
}

DialogModel::Control* DialogModel::Usable(int id, const char* action) {
  Control* c = Find(id);
  std::string problem;
  if (c == nullptr) {
    problem = "there is no control ";
  } else if (!c->visible) {
    problem = "cannot " + std::string(action) + " hidden control ";
  } else if (!c->enabled) {
    problem = "cannot " + std::string(action) + " disabled control ";
  } else {
    return c;
  }
  GetUser().AddError("'" + caption_ + "': " + problem + std::to_string(id));
  return nullptr;
}

void DialogModel::CheckRadio(int id) {
  if (Control* c = Find(id)) CheckRadio(c);
}

void DialogModel::CheckRadio(Control* clicked) {
  size_t index = static_cast<size_t>(clicked - controls_.data());
  size_t first = index;
  while (first > 0 && (controls_[first].t->style & kStyleGroup) == 0) --first;
  for (size_t i = first; i < controls_.size(); ++i) {
    if (i > first && (controls_[i].t->style & kStyleGroup)) break;
    if (controls_[i].t->kind == ControlKind::kRadioButton) controls_[i].check = 0;
  }
  clicked->check = 1;
}

}  // namespace ui
