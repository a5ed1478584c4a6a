#include "platform/inet/session_engine.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/inet/curl_request.h"
#include "platform/inet/inet_constants.h"
#include "platform/inet/internet_exception.h"
#include "platform/inet/internet_session.h"
#include "platform/ui/clock.h"

namespace inet {

namespace {

IdleHook g_idle_hook = nullptr;

std::chrono::milliseconds TimeoutFromEnvironment(const char* name,
                                                 std::chrono::milliseconds fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  long long ms = std::strtoll(text, &end, 10);
  if (*end != '\0' || ms <= 0) return fallback;
  return std::chrono::milliseconds(ms);
}

std::string CaFileFromEnvironment() {
  for (const char* name : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"}) {
    const char* path = std::getenv(name);
    if (path != nullptr && *path != '\0') return path;
  }
  return {};
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

IdleHook CurrentIdleHook() { return g_idle_hook; }

void SetIdleHook(IdleHook hook) { g_idle_hook = hook; }

SessionEngine::SessionEngine(std::string agent, bool direct, uintptr_t context)
    : agent_(std::move(agent)),
      direct_(direct),
      context_(context),
      ca_file_(CaFileFromEnvironment()),
      connect_timeout_(TimeoutFromEnvironment(CInternetSession::kConnectTimeoutVariable,
                                              CInternetSession::kDefaultConnectTimeout)),
      stall_timeout_(TimeoutFromEnvironment(CInternetSession::kStallTimeoutVariable,
                                            CInternetSession::kDefaultStallTimeout)),
      last_idle_hook_(Clock::now()) {
  InitCurlOnce();
  multi_ = curl_multi_init();
  if (multi_ == nullptr) {
    throw MakeInternetException(ERROR_INTERNET_OUT_OF_HANDLES, "curl_multi_init failed", context);
  }
  ui::AddBackgroundWork(this);
}

SessionEngine::~SessionEngine() {
  ui::RemoveBackgroundWork(this);
  // Requests hold the engine alive, so none can be left on the handle here.
  curl_multi_cleanup(multi_);
}

void SessionEngine::Add(CurlRequest* request) {
  CURLMcode code = curl_multi_add_handle(multi_, request->easy());
  if (code != CURLM_OK) {
    throw MakeInternetException(ERROR_INTERNET_INTERNAL_ERROR, curl_multi_strerror(code), context_);
  }
  live_.insert(request);
}

void SessionEngine::Remove(CurlRequest* request) {
  if (live_.erase(request) != 0) curl_multi_remove_handle(multi_, request->easy());
}

void SessionEngine::Drive(CurlRequest& request, const std::function<bool()>& done,
                          Clock::time_point deadline) {
  if (driving_) {
    throw MakeInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE,
                                "another call of this session is still running", request.context());
  }
  driving_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{driving_};

  // The caller's time between calls is not a stall: only waiting here is.
  request.RestartStallClock();
  for (;;) {
    int running = 0;
    CURLMcode code = curl_multi_perform(multi_, &running);
    CollectFinished();
    if (request.finished() || done()) return;
    if (code != CURLM_OK) {
      request.Abort(MakeInternetException(ERROR_INTERNET_INTERNAL_ERROR, curl_multi_strerror(code),
                                          request.context()));
      return;
    }
    Clock::time_point now = Clock::now();
    if (now >= deadline) return;
    auto stalled = now - request.last_progress();
    Clock::duration limit = request.NoProgressLimit(stall_timeout_);
    if (stalled >= limit) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
      request.Abort(MakeInternetException(
          ERROR_INTERNET_TIMEOUT,
          request.awaiting_answer()
              ? "no answer " + std::to_string(ms) + " ms after the whole request was sent"
              : "no data moved for " + std::to_string(ms) + " ms",
          request.context()));
      return;
    }
    MaybeCallIdleHook();
    auto wait =
        std::min<Clock::duration>({std::chrono::duration_cast<Clock::duration>(kIdleHookPeriod),
                                   limit - stalled, deadline - now});
    int wait_ms = static_cast<int>(
        std::max<long long>(1, std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    curl_multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
  }
}

void SessionEngine::Pump() {
  if (driving_) return;
  int running = 0;
  curl_multi_perform(multi_, &running);
  CollectFinished();
}

void SessionEngine::MaybeCallIdleHook() {
  IdleHook hook = g_idle_hook;
  if (hook == nullptr) return;
  Clock::time_point now = Clock::now();
  if (now - last_idle_hook_ < kIdleHookPeriod) return;
  last_idle_hook_ = now;
  // A hook that calls back into the session must not re-enter the loop.
  bool was_driving = driving_;
  driving_ = true;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{driving_, was_driving};
  hook();
}

bool SessionEngine::AnyWantsBackground() const {
  return std::any_of(live_.begin(), live_.end(),
                     [](CurlRequest* request) { return request->WantsBackground(); });
}

bool SessionEngine::Pending() { return !driving_ && !closed_ && AnyWantsBackground(); }

void SessionEngine::Run(int64_t untilMs) {
  if (driving_ || closed_) return;
  driving_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{driving_};
  // Failures are left on their requests for the next blocking call; a
  // stall, too, is that call's to judge.
  const Clock::time_point started = Clock::now();
  for (;;) {
    std::vector<CurlRequest*> live(live_.begin(), live_.end());
    for (CurlRequest* request : live) request->ResumeForBackground();
    int running = 0;
    curl_multi_perform(multi_, &running);
    CollectFinished();
    for (CurlRequest* request : live_) request->AfterBackground();
    if (!AnyWantsBackground()) return;
    int64_t left = untilMs - ui::NowMs();
    if (left <= 0) return;
    // A link that has gone quiet is no work: the loop may sleep, or jump a
    // virtual clock, instead of waiting on it in real time until its next
    // event.
    Clock::time_point latest = started;
    for (CurlRequest* request : live_) latest = std::max(latest, request->last_progress());
    if (Clock::now() - latest >= kBackgroundPatience) return;
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::min<int64_t>(left, 1000)), nullptr);
  }
}

void SessionEngine::CollectFinished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CurlRequest* request = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
    CURLcode result = message->data.result;
    // message is invalid once the handle leaves the multi handle.
    if (request != nullptr) request->OnFinished(result);
  }
}

void SessionEngine::Close() {
  if (closed_) return;
  closed_ = true;
  std::vector<CurlRequest*> live(live_.begin(), live_.end());
  for (CurlRequest* request : live) {
    request->Abort(CInternetException(ERROR_INTERNET_OPERATION_CANCELLED, request->context()));
  }
}

}  // namespace inet
