#include "platform/ui/headless/headless_backend.h"

#include <algorithm>
#include <limits>

#include "platform/ui/clock.h"
#include "platform/ui/compact_path.h"

namespace ui {
namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// Virtual time a dialog may stay open on timers alone before it counts as
// abandoned.
constexpr int64_t kAbandonAfterMs = 60 * 60 * 1000;

int DuToPxX(int du) { return du * 6 / 4; }
int DuToPxY(int du) { return du * 13 / 8; }

}  // namespace

// What the loop needs of any modal window of this backend.
class HeadlessModalWindow {
 public:
  virtual ~HeadlessModalWindow() = default;
  virtual UserWindow& AsUser() = 0;
  virtual bool IsMessageBox() const = 0;

  struct Timer {
    int id;
    int period;
    int64_t due;
    uint64_t order;
  };
  bool ended = false;
  int result = 0;
  std::string caption;
  std::vector<Timer> timers;
};

class HeadlessMessageBox final : public Window, public HeadlessModalWindow, public UserWindow {
 public:
  HeadlessMessageBox(HeadlessBackend* backend, std::string text, std::string caption_)
      : backend_(backend), text_(std::move(text)) {
    caption = std::move(caption_);
  }
  WindowKind kind() const override { return WindowKind::kMessageBox; }
  std::string title() const override { return caption; }
  UserWindow& AsUser() override { return *this; }
  bool IsMessageBox() const override { return true; }

  std::string title() override { return caption; }
  std::string text(int) override { return text_; }
  std::string message() override { return text_; }
  void setText(int, const std::string&) override {}
  void click(int id) override {
    if (id == IDOK) End(IDOK);
  }
  void select(int, int) override {}
  void key(const std::string& name) override {
    // A box with only an OK button closes with OK on either key.
    if (name == "Enter" || name == "Escape") End(IDOK);
  }
  std::vector<std::string> items(int) override { return {}; }
  int selected(int) override { return -1; }
  ProgressBar progress(int) override { return {}; }
  bool enabled(int id) override { return id == IDOK; }
  bool visible(int id) override { return id == IDOK; }
  bool checked(int) override { return false; }
  bool isOpen() override { return !ended; }
  void after(int ms, std::function<void()> fn) override {
    backend_->Schedule(this, NowMs() + ms, std::move(fn));
  }

 private:
  void End(int code) {
    if (ended) return;
    ended = true;
    result = code;
  }
  HeadlessBackend* backend_;
  std::string text_;
};

class HeadlessDialog final : public DialogWindow, public HeadlessModalWindow, public UserWindow {
 public:
  HeadlessDialog(HeadlessBackend* backend, const DialogTemplate& dialog, DialogEvents* events)
      : backend_(backend), template_(dialog), events_(events) {
    caption = dialog.caption;
    for (const auto& c : dialog.controls) {
      Control control;
      control.t = &c;
      control.text = c.text;
      control.enabled = (c.style & kStyleDisabled) == 0;
      control.visible = (c.style & kStyleHidden) == 0;
      if (c.kind == ControlKind::kTab) {
        size_t start = 0;
        for (size_t bar; (bar = c.text.find('|', start)) != std::string::npos; start = bar + 1) {
          control.items.push_back(c.text.substr(start, bar - start));
        }
        control.items.push_back(c.text.substr(start));
        control.selection = 0;
      }
      controls_.push_back(std::move(control));
    }
    int width = DuToPxX(dialog.cx);
    int height = DuToPxY(dialog.cy);
    int left = DuToPxX(dialog.x);
    int top = DuToPxY(dialog.y);
    if (dialog.style & kDialogCentered) {
      left = (kScreenWidth - width) / 2;
      top = (kScreenHeight - height) / 2;
    }
    rect_ = {left, top, left + width, top + height};
    for (const auto& c : controls_) {
      if ((c.t->style & kStyleTabStop) && c.visible && c.enabled) {
        focus_ = c.t->id;
        break;
      }
    }
  }

  // Window
  std::string title() const override { return caption; }
  UserWindow& AsUser() override { return *this; }
  bool IsMessageBox() const override { return false; }

  // DialogWindow
  std::string GetItemText(int id) override {
    Control* c = Find(id);
    if (c == nullptr) return "";
    if (c->t->kind == ControlKind::kComboBox) {
      return c->selection >= 0 ? c->items[c->selection] : "";
    }
    return c->text;
  }
  void SetItemText(int id, const std::string& text) override {
    if (Control* c = Find(id)) c->text = text;
  }
  void EnableItem(int id, bool enable) override {
    if (Control* c = Find(id)) c->enabled = enable;
  }
  bool IsItemEnabled(int id) override {
    Control* c = Find(id);
    return c != nullptr && c->enabled;
  }
  void ShowItem(int id, bool show) override {
    if (Control* c = Find(id)) c->visible = show;
  }
  bool IsItemVisible(int id) override {
    Control* c = Find(id);
    return c != nullptr && c->visible;
  }
  void SetCheck(int id, int state) override {
    if (Control* c = Find(id)) c->check = state;
  }
  int GetCheck(int id) override {
    Control* c = Find(id);
    return c ? c->check : 0;
  }
  void SetFocus(int id) override { focus_ = id; }
  int AddString(int id, const std::string& text) override {
    Control* c = Find(id);
    if (c == nullptr) return -1;
    c->items.push_back(text);
    return static_cast<int>(c->items.size()) - 1;
  }
  void DeleteString(int id, int index) override {
    Control* c = Find(id);
    if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) return;
    c->items.erase(c->items.begin() + index);
    if (c->selection == index) {
      c->selection = -1;
    } else if (c->selection > index) {
      --c->selection;
    }
  }
  void ResetContent(int id) override {
    if (Control* c = Find(id)) {
      c->items.clear();
      c->selection = -1;
    }
  }
  int GetCount(int id) override {
    Control* c = Find(id);
    return c ? static_cast<int>(c->items.size()) : 0;
  }
  std::string GetString(int id, int index) override {
    Control* c = Find(id);
    if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) return "";
    return c->items[index];
  }
  int GetCurSel(int id) override {
    Control* c = Find(id);
    return c ? c->selection : -1;
  }
  void SetCurSel(int id, int index) override {
    Control* c = Find(id);
    if (c == nullptr) return;
    c->selection = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
  }
  void SetHorizontalExtent(int id, int pixels) override {
    if (Control* c = Find(id)) c->extent = pixels;
  }
  void SetRange(int id, int low, int high) override {
    if (Control* c = Find(id)) {
      c->low = low;
      c->high = high;
    }
  }
  void SetPos(int id, int pos) override {
    if (Control* c = Find(id)) c->pos = std::clamp(pos, c->low, std::max(c->low, c->high));
  }
  int GetPos(int id) override {
    Control* c = Find(id);
    return c ? c->pos : 0;
  }
  Rect GetWindowRect() override { return rect_; }
  void MoveWindow(const Rect& rect) override { rect_ = rect; }
  Rect GetItemClientRect(int id) override {
    Control* c = Find(id);
    if (c == nullptr) return {};
    return {0, 0, DuToPxX(c->t->cx), DuToPxY(c->t->cy)};
  }
  void BringToTop() override {}
  void UpdateNow() override {}
  void SetTimer(int timerId, int periodMs) override {
    KillTimer(timerId);
    timers.push_back({timerId, periodMs, NowMs() + periodMs, 0});
  }
  void KillTimer(int timerId) override {
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const Timer& t) { return t.id == timerId; }),
                 timers.end());
  }
  void EndDialog(int code) override {
    if (ended) return;
    ended = true;
    result = code;
  }

  // UserWindow
  std::string title() override { return caption; }
  std::string text(int id) override { return GetItemText(id); }
  std::string message() override { return ""; }
  void setText(int id, const std::string& text) override {
    Control* c = Usable(id, "type into");
    if (c == nullptr) return;
    c->text = text;
    focus_ = id;
    events_->OnDialogCommand(id, EN_CHANGE);
  }
  void click(int id) override {
    Control* c = Usable(id, "click");
    if (c == nullptr) return;
    if (c->t->kind == ControlKind::kCheckBox) {
      c->check = c->check ? 0 : 1;
    } else if (c->t->kind == ControlKind::kRadioButton) {
      CheckRadio(c);
    } else if (c->t->kind == ControlKind::kTab) {
      return;
    }
    if (c->t->kind != ControlKind::kStatic) focus_ = id;
    events_->OnDialogCommand(id, BN_CLICKED);
  }
  void select(int id, int index) override {
    Control* c = Usable(id, "select in");
    if (c == nullptr) return;
    if (index < 0 || index >= static_cast<int>(c->items.size())) {
      GetUser().AddError("'" + caption + "': no item " + std::to_string(index) + " in control " +
                         std::to_string(id));
      return;
    }
    c->selection = index;
    focus_ = id;
    events_->OnDialogCommand(id,
                             c->t->kind == ControlKind::kComboBox ? CBN_SELCHANGE : LBN_SELCHANGE);
  }
  void key(const std::string& name) override {
    if (name == "Escape") {
      events_->OnDialogCommand(IDCANCEL, BN_CLICKED);
    } else if (name == "Enter") {
      int id = DefaultButton();
      Control* c = Find(id);
      if (c == nullptr || (c->enabled && c->visible)) events_->OnDialogCommand(id, BN_CLICKED);
    } else {
      GetUser().AddError("'" + caption + "': unknown key " + name);
    }
  }
  std::vector<std::string> items(int id) override {
    Control* c = Find(id);
    return c ? c->items : std::vector<std::string>{};
  }
  int selected(int id) override { return GetCurSel(id); }
  ProgressBar progress(int id) override {
    Control* c = Find(id);
    if (c == nullptr || c->t->kind != ControlKind::kProgress) return {};
    return {c->low, c->high, c->pos};
  }
  bool enabled(int id) override { return IsItemEnabled(id); }
  bool visible(int id) override { return IsItemVisible(id); }
  bool checked(int id) override { return GetCheck(id) != 0; }
  bool isOpen() override { return !ended; }
  void after(int ms, std::function<void()> fn) override {
    backend_->Schedule(this, NowMs() + ms, std::move(fn));
  }

 private:
  struct Control {
    const ControlTemplate* t;
    std::string text;
    bool enabled = true;
    bool visible = true;
    int check = 0;
    std::vector<std::string> items;
    int selection = -1;
    int low = 0, high = 100, pos = 0;
    int extent = 0;
  };

  Control* Find(int id) {
    for (auto& c : controls_) {
      if (c.t->id == id) return &c;
    }
    return nullptr;
  }

  // A person can act only on what is there, shown and enabled.
  Control* Usable(int id, const char* action) {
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
    GetUser().AddError("'" + caption + "': " + problem + std::to_string(id));
    return nullptr;
  }

  // Radio groups run from a control that starts a group to the next one.
  void CheckRadio(Control* clicked) {
    size_t index = static_cast<size_t>(clicked - controls_.data());
    size_t first = index;
    while (first > 0 && (controls_[first].t->style & kStyleGroup) == 0) --first;
    for (size_t i = first; i < controls_.size(); ++i) {
      if (i > first && (controls_[i].t->style & kStyleGroup)) break;
      if (controls_[i].t->kind == ControlKind::kRadioButton) controls_[i].check = 0;
    }
    clicked->check = 1;
  }

  int DefaultButton() {
    if (Control* f = Find(focus_); f && f->t->kind == ControlKind::kPushButton) return focus_;
    for (const auto& c : controls_) {
      if (c.t->kind == ControlKind::kPushButton && (c.t->style & kStyleDefault)) return c.t->id;
    }
    return IDOK;
  }

  HeadlessBackend* backend_;
  const DialogTemplate& template_;
  DialogEvents* events_;
  std::vector<Control> controls_;
  Rect rect_;
  int focus_ = 0;

  friend class HeadlessBackend;
};

class HeadlessPage final : public PageWindow {
 public:
  void SetBackground(COLORREF color) override { background_ = color; }
  COLORREF background() override { return background_; }
  void PaintBackground(Bitmap& canvas, int, int) override {
    for (uint32_t& pixel : canvas.pixels) pixel = PixelFromColorRef(background_);
  }
  void Close() override { closed_ = true; }
  bool closed() override { return closed_; }

 private:
  COLORREF background_ = 0xFFFFFF;
  bool closed_ = false;
};

class HeadlessControlWindow final : public ControlWindow {
 public:
  HeadlessControlWindow(Window* parent, int width, int height, ControlWindowEvents* events)
      : parent_(parent), events_(events) {
    canvas_.width = width;
    canvas_.height = height;
    canvas_.pixels.assign(static_cast<size_t>(width) * height, 0xFFFFFF);
  }
  Window* parent() override { return parent_; }
  int width() override { return canvas_.width; }
  int height() override { return canvas_.height; }
  void Invalidate() override { dirty_ = true; }
  void Update() override {
    if (!dirty_) return;
    dirty_ = false;
    events_->OnWindowPaint(canvas_);
  }
  const Bitmap& pixels() override {
    Update();
    return canvas_;
  }
  void SetCursor(const Bitmap* cursor) override { cursor_ = cursor; }
  void BringToForeground() override {}
  bool AcceptsDrops() override { return acceptsDrops_; }
  void DragAcceptFiles(bool accept) override { acceptsDrops_ = accept; }
  Rect RectInParent() override { return {0, 0, canvas_.width, canvas_.height}; }
  const Bitmap* cursor() override { return cursor_; }
  ControlWindowEvents* events() { return events_; }

 private:
  Window* parent_;
  ControlWindowEvents* events_;
  Bitmap canvas_;
  bool dirty_ = true;
  const Bitmap* cursor_ = nullptr;
  bool acceptsDrops_ = false;
};

HeadlessBackend::HeadlessBackend() { SetClockVirtual(true); }

HeadlessBackend::~HeadlessBackend() = default;

void HeadlessBackend::Schedule(HeadlessModalWindow* window, int64_t due, std::function<void()> fn) {
  tasks_.push_back({due, nextOrder_++, window, std::move(fn)});
}

void HeadlessBackend::Forget(HeadlessModalWindow* window) {
  tasks_.remove_if([&](const Task& t) { return t.window == window; });
}

bool HeadlessBackend::Offer(HeadlessModalWindow* window) {
  if (window->ended) return true;
  Answer answer = GetUser().TakeAnswer(window->caption);
  if (!answer) return false;
  answer(window->AsUser());
  return true;
}

void HeadlessBackend::RunLoop(HeadlessModalWindow* window) {
  const int64_t started = NowMs();
  while (!window->ended) {
    PumpPending();
    // The earliest due timer of any open window, or scheduled answer.
    int64_t due = std::numeric_limits<int64_t>::max();
    uint64_t order = std::numeric_limits<uint64_t>::max();
    HeadlessModalWindow* timerWindow = nullptr;
    int timerId = 0;
    std::list<Task>::iterator task = tasks_.end();
    for (HeadlessModalWindow* w : open_) {
      for (const auto& t : w->timers) {
        if (t.due < due || (t.due == due && t.order < order)) {
          due = t.due, order = t.order, timerWindow = w, timerId = t.id;
        }
      }
    }
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
      if (it->due < due || (it->due == due && it->order < order)) {
        due = it->due, order = it->order, task = it, timerWindow = nullptr;
      }
    }
    // Only the window's own timers and answers can still close it.
    bool ownPending =
        !window->timers.empty() || std::any_of(tasks_.begin(), tasks_.end(),
                                               [&](const Task& t) { return t.window == window; });
    if (!ownPending) {
      if (!window->IsMessageBox()) {
        GetUser().AddError("dialog '" + window->caption +
                           "' was left open with nobody to answer it");
      }
      window->ended = true;
      window->result = window->IsMessageBox() ? IDOK : IDCANCEL;
      break;
    }
    if (due - started > kAbandonAfterMs) {
      GetUser().AddError("dialog '" + window->caption + "' was still open after an hour");
      window->ended = true;
      window->result = IDCANCEL;
      break;
    }
    if (IsClockVirtual()) {
      AdvanceClockTo(due);
    } else if (due > NowMs()) {
      Sleep(static_cast<uint32_t>(due - NowMs()));  // benchmarks run on the real clock
    }
    if (timerWindow != nullptr) {
      for (auto& t : timerWindow->timers) {
        if (t.id != timerId) continue;
        int64_t start = NowMs();
        t.due = start + t.period;
        t.order = nextOrder_++;
        break;
      }
      auto* dialog = dynamic_cast<HeadlessDialog*>(timerWindow);
      if (dialog != nullptr) dialog->events_->OnDialogTimer(timerId);
    } else {
      std::function<void()> fn = std::move(task->fn);
      tasks_.erase(task);
      fn();
    }
  }
}

int HeadlessBackend::RunModalDialog(const DialogTemplate& dialog, Window* owner,
                                    DialogEvents* events) {
  HeadlessDialog window(this, dialog, events);
  size_t entry = GetUser().Record({"dialog", dialog.caption, "", "none", LogOwnerName(owner), 0});
  open_.push_back(&window);
  GetUser().WindowOpened(&window);
  events->OnDialogCreate(&window);
  events->OnDialogInit();
  Offer(&window);
  RunLoop(&window);
  Forget(&window);
  open_.erase(std::find(open_.begin(), open_.end(), &window));
  GetUser().WindowClosed(&window);
  events->OnDialogDestroy();
  GetUser().SetResult(entry, window.result);
  return window.result;
}

int HeadlessBackend::MessageBox(Window* owner, const std::string& text, const std::string& caption,
                                uint32_t type) {
  HeadlessMessageBox box(this, text, caption);
  size_t entry =
      GetUser().Record({"messagebox", caption, text, LogIconName(type), LogOwnerName(owner), 0});
  open_.push_back(&box);
  GetUser().WindowOpened(&box);
  if (Offer(&box)) {
    RunLoop(&box);
  } else {
    box.ended = true;  // nobody answers: OK
    box.result = IDOK;
  }
  Forget(&box);
  open_.erase(std::find(open_.begin(), open_.end(), &box));
  GetUser().WindowClosed(&box);
  GetUser().SetResult(entry, box.result);
  return box.result;
}

void HeadlessBackend::Beep() { GetUser().Record({"beep", "", "", "none", "none", 0}); }

void HeadlessBackend::PlayDefaultSound() { GetUser().Record({"sound", "", "", "none", "none", 0}); }

bool HeadlessBackend::ChooseFiles(Window* owner, const FileChooserOptions& options,
                                  std::vector<std::string>* paths) {
  std::optional<std::vector<std::string>> answer;
  bool answered = GetUser().TakeFilesAnswer(&answer);
  return GetUser().FinishFileChooser(owner, options.filterName, answered, answer, paths);
}

bool HeadlessBackend::ChooseFolder(Window* owner, const std::string& title,
                                   const std::string& preselect, std::string* folder) {
  std::optional<std::string> answer;
  size_t entry =
      GetUser().Record({"folder", title, preselect, "none", LogOwnerName(owner), IDCANCEL});
  if (!GetUser().TakeFolderAnswer(&answer)) {
    GetUser().AddError("folder chooser '" + title + "' was left open with nobody to answer it");
    return false;
  }
  if (!answer) return false;
  *folder = *answer;
  GetUser().SetResult(entry, IDOK);
  return true;
}

std::string HeadlessBackend::CompactPath(const std::string& path, int widthPixels) {
  return CompactPathToWidth(path, widthPixels, &HeadlessBackend::TextWidth);
}

PageWindow* HeadlessBackend::CreatePage(int, int) {
  pages_.push_back(std::make_unique<HeadlessPage>());
  return pages_.back().get();
}

ControlWindow* HeadlessBackend::CreateControlWindow(Window* parent, int width, int height,
                                                    ControlWindowEvents* events) {
  auto* window = new HeadlessControlWindow(parent, width, height, events);
  controls_.push_back(window);
  return window;
}

void HeadlessBackend::DestroyControlWindow(ControlWindow* window) {
  auto it = std::find(controls_.begin(), controls_.end(), window);
  if (it == controls_.end()) return;
  controls_.erase(it);
  auto* headless = static_cast<HeadlessControlWindow*>(window);
  headless->events()->OnWindowDestroy();
  delete headless;
}

void HeadlessBackend::DropFiles(ControlWindow* window, const std::vector<std::string>& paths) {
  auto* headless = static_cast<HeadlessControlWindow*>(window);
  // A window that did not ask for drops never sees them.
  if (headless->AcceptsDrops()) headless->events()->OnWindowDropFiles(paths);
}

void HeadlessBackend::Click(ControlWindow* window, int x, int y) {
  auto* headless = static_cast<HeadlessControlWindow*>(window);
  headless->events()->OnWindowMouseMove(x, y);
  headless->events()->OnWindowLButtonUp(x, y);
}

void HeadlessBackend::PumpPending() {
  for (HeadlessControlWindow* w : controls_) w->Update();
}

void HeadlessBackend::RunPage(PageWindow*) { PumpPending(); }

}  // namespace ui
