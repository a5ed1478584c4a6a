// The one clock of the platform: tick counts, sleeps and calendar time.
//
// With a real backend it is the system's clock. With the headless backend
// it is virtual: real time plus an offset. Real work still takes its real
// time, but a sleep only adds to the offset, and the headless event loop
// jumps the offset to the next timer when nothing else can run, so a
// 60-second dialog costs no real time while events keep a real run's order.
// Single-threaded, like everything that uses it.
#ifndef SENDWELL_PLATFORM_UI_CLOCK_H_
#define SENDWELL_PLATFORM_UI_CLOCK_H_

#include <cstdint>
#include <ctime>

namespace ui {

int64_t NowMs();
uint32_t GetTickCount();
void Sleep(uint32_t ms);
// Seconds since 1970-01-01 UTC, moved on by the virtual offset.
time_t CalendarTime();

bool IsClockVirtual();
void SetClockVirtual(bool isVirtual);
// Virtual clock only: moves the offset so that NowMs() is at least `ms`.
void AdvanceClockTo(int64_t ms);

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_CLOCK_H_
