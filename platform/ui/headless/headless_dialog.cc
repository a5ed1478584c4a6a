#include "platform/ui/headless/headless_dialog.h"

#include <algorithm>

#include "platform/ui/clock.h"
#include "platform/ui/headless/headless_backend.h"

namespace ui {
namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

int DuToPxX(int du) { return du * 6 / 4; }
int DuToPxY(int du) { return du * 13 / 8; }

}  // namespace

HeadlessDialog::HeadlessDialog(HeadlessBackend* backend, const DialogTemplate& dialog,
                               DialogEvents* events)
    : backend_(backend), events_(events), model_(dialog) {
  caption = dialog.caption;
  int width = DuToPxX(dialog.cx);
  int height = DuToPxY(dialog.cy);
  int left = DuToPxX(dialog.x);
  int top = DuToPxY(dialog.y);
  if (dialog.style & kDialogCentered) {
    left = (kScreenWidth - width) / 2;
    top = (kScreenHeight - height) / 2;
  }
  rect_ = {left, top, left + width, top + height};
}

Rect HeadlessDialog::GetItemClientRect(int id) {
  const DialogModel::Control* c = model_.Find(id);
  if (c == nullptr) return {};
  return {0, 0, DuToPxX(c->t->cx), DuToPxY(c->t->cy)};
}

void HeadlessDialog::SetTimer(int timerId, int periodMs) {
  KillTimer(timerId);
  timers.push_back({timerId, periodMs, NowMs() + periodMs, 0});
}

void HeadlessDialog::KillTimer(int timerId) {
  timers.erase(
      std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.id == timerId; }),
      timers.end());
}

void HeadlessDialog::key(const std::string& name) {
  if (std::optional<DialogKey> key = model_.KeyNamed(name)) Send(model_.Press(*key));
}

std::vector<std::string> HeadlessDialog::items(int id) {
  const DialogModel::Control* c = model_.Find(id);
  return c ? c->items : std::vector<std::string>{};
}

void HeadlessDialog::after(int ms, std::function<void()> fn) {
  backend_->Schedule(this, NowMs() + ms, std::move(fn));
}

void HeadlessDialog::Send(const std::optional<DialogCommand>& command) {
  if (command) events_->OnDialogCommand(command->id, command->notifyCode);
}

}  // namespace ui
