// Background work: what a platform layer moves while the event loop has
// nothing else to do (the internet client's transfers, say).
//
// A layer registers an object; every event loop of the UI backends, instead
// of sleeping until its next timer, calls RunBackgroundWork with that
// timer's due time, and the work runs until it has nothing to move or the
// time has come. So the work runs between events on the UI thread, never
// inside an event handler, and never delays a timer by more than one slice
// of its own waiting (see kBackgroundSliceMs). The work must wait for its
// own events (sockets) inside Run rather than spin. Registration lasts until
// Remove; the object must outlive it. UI thread only.
#ifndef SENDWELL_PLATFORM_UI_BACKGROUND_WORK_H_
#define SENDWELL_PLATFORM_UI_BACKGROUND_WORK_H_

#include <cstdint>

namespace ui {

class BackgroundWork {
 public:
  virtual ~BackgroundWork() = default;
  // Whether Run would have anything to move now.
  virtual bool Pending() = 0;
  // Moves work until none is pending, NowMs() reaches untilMs, or waiting
  // longer would move nothing (a link gone quiet); may return early.
  virtual void Run(int64_t untilMs) = 0;
};

// The longest a loop with other events to watch (the wx one) lets the work
// wait at a time.
constexpr int64_t kBackgroundSliceMs = 5;

void AddBackgroundWork(BackgroundWork* work);
void RemoveBackgroundWork(BackgroundWork* work);
bool HasBackgroundWork();
// Runs each pending work once, in turn, until untilMs at the latest.
void RunBackgroundWork(int64_t untilMs);

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_BACKGROUND_WORK_H_
