// RequestQueue: the page's messages in arrival order, handled one at a time.
//
// With real windows the bridge reads its input on another thread and
// posts each message to the UI thread, where it may arrive while a request
// is inside a modal dialog whose loop runs posted work. Such a message
// waits here until the request before it has been answered; the queue is
// emptied by whichever Arrive() found it idle. End() says the input ended:
// `ended` runs once, after the last message has been handled. UI thread
// only.
#ifndef SENDWELL_BRIDGE_REQUEST_QUEUE_H_
#define SENDWELL_BRIDGE_REQUEST_QUEUE_H_

#include <deque>
#include <functional>
#include <string>

class RequestQueue {
 public:
  using Handler = std::function<void(const std::string& message)>;

  RequestQueue(Handler handle, std::function<void()> ended)
      : handle_(std::move(handle)), ended_(std::move(ended)) {}

  void Arrive(std::string message);
  void End();

  bool busy() const { return busy_; }

 private:
  void Drain();

  Handler handle_;
  std::function<void()> ended_;
  std::deque<std::string> pending_;
  bool busy_ = false;
  bool ending_ = false;
  bool endedCalled_ = false;
};

#endif  // SENDWELL_BRIDGE_REQUEST_QUEUE_H_
