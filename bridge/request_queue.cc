#include "bridge/request_queue.h"

void RequestQueue::Arrive(std::string message) {
  if (ending_) return;
  pending_.push_back(std::move(message));
  Drain();
}

void RequestQueue::End() {
  ending_ = true;
  Drain();
}

void RequestQueue::Drain() {
  if (busy_) return;
  busy_ = true;
  while (!pending_.empty()) {
    std::string message = std::move(pending_.front());
    pending_.pop_front();
    handle_(message);
  }
  busy_ = false;
  if (ending_ && !endedCalled_) {
    endedCalled_ = true;
    ended_();
  }
}
