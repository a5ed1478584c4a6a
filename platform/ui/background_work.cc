#include "platform/ui/background_work.h"

#include <algorithm>
#include <vector>

#include "platform/ui/clock.h"

namespace ui {
namespace {

std::vector<BackgroundWork*>& Registered() {
  static std::vector<BackgroundWork*> works;
  return works;
}

}  // namespace

void AddBackgroundWork(BackgroundWork* work) { Registered().push_back(work); }

void RemoveBackgroundWork(BackgroundWork* work) {
  auto& works = Registered();
  works.erase(std::remove(works.begin(), works.end(), work), works.end());
}

bool HasBackgroundWork() {
  for (BackgroundWork* work : Registered()) {
    if (work->Pending()) return true;
  }
  return false;
}

void RunBackgroundWork(int64_t untilMs) {
  // A copy: a work's Run may end a registration.
  std::vector<BackgroundWork*> works = Registered();
  for (BackgroundWork* work : works) {
    if (NowMs() >= untilMs) return;
    auto& live = Registered();
    if (std::find(live.begin(), live.end(), work) == live.end() || !work->Pending()) continue;
    work->Run(untilMs);
  }
}

}  // namespace ui
