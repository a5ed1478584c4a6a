#include "platform/ui/clock.h"

#include <time.h>

namespace ui {
namespace {

bool g_virtual = false;
int64_t g_offsetMs = 0;

int64_t RealMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int64_t NowMs() { return RealMs() + g_offsetMs; }

uint32_t GetTickCount() { return static_cast<uint32_t>(NowMs()); }

void Sleep(uint32_t ms) {
  if (g_virtual) {
    g_offsetMs += ms;
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

time_t CalendarTime() { return time(nullptr) + static_cast<time_t>(g_offsetMs / 1000); }

bool IsClockVirtual() { return g_virtual; }
void SetClockVirtual(bool isVirtual) { g_virtual = isVirtual; }

void AdvanceClockTo(int64_t ms) {
  if (!g_virtual) return;
  int64_t now = NowMs();
  if (ms > now) g_offsetMs += ms - now;
}

}  // namespace ui
