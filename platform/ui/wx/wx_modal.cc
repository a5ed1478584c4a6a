#include "platform/ui/wx/wx_modal.h"

namespace ui {
namespace {
// How soon a timer that fell due while the backend was repainting retries.
constexpr int kRetryAfterPumpMs = 5;
}  // namespace

WxModal::~WxModal() { CancelTimers(); }

void WxModal::End(int result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
  if (loop_ != nullptr) loop_->ScheduleExit(result);
}

void WxModal::RunLoop() {
  if (ended_) return;
  wxGUIEventLoop loop;
  loop_ = &loop;
  loop.Run();
  loop_ = nullptr;
}

void WxModal::After(int ms, std::function<void()> fn) {
  auto task = std::make_unique<AfterTask>();
  AfterTask* raw = task.get();
  raw->fn = std::move(fn);
  raw->timer.Bind(wxEVT_TIMER, [this, raw](wxTimerEvent&) {
    if (raw->done || ended_) return;
    if (WxPumping()) {
      raw->timer.StartOnce(kRetryAfterPumpMs);
      return;
    }
    raw->done = true;
    // The function may close the window; it is moved out first.
    std::function<void()> fn = std::move(raw->fn);
    fn();
  });
  raw->timer.StartOnce(ms > 0 ? ms : 1);
  afters_.push_back(std::move(task));
}

bool WxModal::HasPendingAfter() const {
  for (const auto& task : afters_) {
    if (!task->done) return true;
  }
  return false;
}

void WxModal::CancelTimers() {
  for (auto& task : afters_) {
    task->timer.Stop();
    task->done = true;
  }
}

}  // namespace ui
