#include "platform/ui/headless/headless_backend.h"

#include <algorithm>
#include <limits>

#include "platform/ui/background_work.h"
#include "platform/ui/clock.h"
#include "platform/ui/compact_path.h"
#include "platform/ui/headless/headless_dialog.h"
#include "platform/ui/headless/headless_message_box.h"

namespace ui {
namespace {

// Virtual time a dialog may stay open on timers alone before it counts as
// abandoned.
constexpr int64_t kAbandonAfterMs = 60 * 60 * 1000;

}  // namespace

class HeadlessPage final : public PageWindow {
 public:
  void SetBackground(COLORREF color) override { background_ = color; }
  COLORREF background() override { return background_; }
  void PaintBackground(Bitmap& canvas, int, int) override {
    for (uint32_t& pixel : canvas.pixels) pixel = PixelFromColorRef(background_);
  }
  void Close() override { closed_ = true; }
  bool closed() override { return closed_; }
  // Nothing is on a screen to hide; showing a closed page opens it again.
  void SetVisible(bool visible) override {
    if (visible) closed_ = false;
  }
  void SetTitle(const std::string& title) override { title_ = title; }
  std::string title() const override { return title_; }

 private:
  std::string title_;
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
      window->result = window->NobodyAnswersResult();
      window->nobodyAnswered = true;
      break;
    }
    if (due - started > kAbandonAfterMs) {
      GetUser().AddError("dialog '" + window->caption + "' was still open after an hour");
      window->ended = true;
      window->result = IDCANCEL;
      break;
    }
    // Background work (a transfer between the dialog's ticks) is real work:
    // it takes its real time, on either clock, and only then may the
    // virtual clock jump.
    RunBackgroundWork(due);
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
      timerWindow->OnTimer(timerId);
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
  HeadlessMessageBox box(this, text, caption, type);
  size_t entry =
      GetUser().Record({"messagebox", caption, text, LogIconName(type), LogOwnerName(owner), 0});
  open_.push_back(&box);
  GetUser().WindowOpened(&box);
  if (Offer(&box)) {
    RunLoop(&box);
  } else {
    box.ended = true;
    box.result = box.NobodyAnswersResult();
    box.nobodyAnswered = true;
  }
  Forget(&box);
  open_.erase(std::find(open_.begin(), open_.end(), &box));
  GetUser().WindowClosed(&box);
  GetUser().SetResult(entry, box.result, box.nobodyAnswered);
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
