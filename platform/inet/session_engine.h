// SessionEngine: what one CInternetSession shares with its connections and
// requests: the curl multi handle that carries every transfer of the
// session (and so its connection cache), the settings read when the
// session opened (agent, proxy use, trust store, time-outs), and the loop
// that moves transfers forward.
//
// Transfers move inside Drive, which a request calls from one of its
// blocking operations, and, between calls, as the UI thread's background
// work (platform/ui/background_work.h), which the event loop runs while it
// waits for its next event: then only what a request has queued is sent
// and only as much is received as its read-ahead queue holds, so a
// transfer nobody calls on stops by itself. Both run on the caller's
// thread, never one inside the other. The engine is shared
// (shared_ptr) by the session and every request made from it, so closing or
// destroying the session first leaves no request pointing at freed memory:
// Close cancels the live requests, which then fail with
// ERROR_INTERNET_OPERATION_CANCELLED. One thread only.
#ifndef SENDWELL_PLATFORM_INET_SESSION_ENGINE_H_
#define SENDWELL_PLATFORM_INET_SESSION_ENGINE_H_

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/ui/background_work.h"

namespace inet {

class CurlRequest;

using Clock = std::chrono::steady_clock;

// How often, at most, a blocking call hands the thread to the idle hook.
constexpr std::chrono::milliseconds kIdleHookPeriod{50};
// How long background work waits on transfers that move nothing before it
// gives the loop back.
constexpr std::chrono::milliseconds kBackgroundPatience{100};

class SessionEngine : public ui::BackgroundWork {
 public:
  // Reads the settings from the environment. Throws CInternetException when
  // curl cannot be set up.
  SessionEngine(std::string agent, bool direct, uintptr_t context);
  ~SessionEngine() override;
  SessionEngine(const SessionEngine&) = delete;
  SessionEngine& operator=(const SessionEngine&) = delete;

  const std::string& agent() const { return agent_; }
  bool direct() const { return direct_; }
  uintptr_t context() const { return context_; }
  // The CA file to trust instead of the system store, or "".
  const std::string& ca_file() const { return ca_file_; }
  std::chrono::milliseconds connect_timeout() const { return connect_timeout_; }
  std::chrono::milliseconds stall_timeout() const { return stall_timeout_; }
  bool closed() const { return closed_; }

  // Puts the request's transfer on the multi handle, or takes it off (which
  // closes its connection if the transfer had not finished).
  void Add(CurlRequest* request);
  void Remove(CurlRequest* request);

  // Moves every transfer of the session until done() holds, `request` has
  // finished or `deadline` has passed. Fails `request` with
  // ERROR_INTERNET_TIMEOUT when it makes no progress for the stall
  // time-out. Throws ERROR_INTERNET_INCORRECT_HANDLE_STATE when called
  // again from inside the idle hook.
  void Drive(CurlRequest& request, const std::function<bool()>& done,
             Clock::time_point deadline = Clock::time_point::max());

  // Moves every transfer as far as it can go without waiting; nothing
  // inside Drive or the background work.
  void Pump();

  // Calls the idle hook if one is set and its period has passed.
  void MaybeCallIdleHook();

  // Cancels every live request; the engine stays usable for their teardown.
  void Close();

  // Background work: false while Drive runs.
  bool Pending() override;
  void Run(int64_t untilMs) override;

 private:
  bool AnyWantsBackground() const;
  void CollectFinished();

  std::string agent_;
  bool direct_;
  uintptr_t context_;
  std::string ca_file_;
  std::chrono::milliseconds connect_timeout_;
  std::chrono::milliseconds stall_timeout_;
  CURLM* multi_ = nullptr;
  std::set<CurlRequest*> live_;
  bool closed_ = false;
  bool driving_ = false;
  Clock::time_point last_idle_hook_;
};

// The process's idle hook (see SetInternetIdleHook), or nullptr.
using IdleHook = void (*)();
IdleHook CurrentIdleHook();
void SetIdleHook(IdleHook hook);

}  // namespace inet

#endif  // SENDWELL_PLATFORM_INET_SESSION_ENGINE_H_
