// ScriptHost: runs one page script, as the browser ran the page that
// embedded the control.
//
// Run() reads the script, initialises COM, creates a Duktape heap with the
// globals the page writer's contract names (ActiveXObject, page, host,
// console, user, ids), and runs the script to its end. Then the page backend
// runs the page until it closes (headless: nothing left to do; host.exit
// closes it), and the run finishes: every
// control the script still holds is released, the scripted user's errors
// (a dialog nobody answered, ...) are printed, and COM is uninitialised,
// which unloads the module. A script error prints "SCRIPT:LINE: message" on
// stderr, also when it is raised inside a callback (the run goes on); the
// run then exits 1, as it does when the scripted user recorded an error.
// host.exit(code) ends the run with that code: the script's own verdict
// stands over the errors printed.
//
// Duktape raises script errors with longjmp. Native functions keep no
// object with a destructor on their frame while they call into the engine,
// and every call from C++ into script goes through SafeCall, so a script
// error never unwinds C++ frames. One host per process, on the UI thread.
#ifndef SENDWELL_HOST_SCRIPT_HOST_H_
#define SENDWELL_HOST_SCRIPT_HOST_H_

#include <duktape.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/scripted_control.h"
#include "platform/ui/window.h"

// Exit codes of a run besides host.exit's.
constexpr int kExitSuccess = 0;
constexpr int kExitScriptFailed = 1;
constexpr int kExitUsage = 2;

class ScriptHost {
 public:
  ScriptHost(std::string scriptPath, std::vector<std::string> args);
  ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // The process's exit code.
  int Run();

  // Run() in two halves, for a caller that does its own work between them
  // (the browser bridge plays a person with a script, then serves a page):
  // Start() runs the script to its end and keeps the engine, so the answers
  // and timers the script set up still run when their windows open; false
  // with the exit code in `failure` when the script could not start.
  // Finish() then ends the run as Run() does and returns its exit code.
  bool Start(int* failure);
  int Finish();

  // What follows is for the bindings.

  // The host whose heap `ctx` belongs to.
  static ScriptHost& Of(duk_context* ctx);
  duk_context* context() const { return ctx_; }
  const std::string& scriptPath() const { return scriptPath_; }
  const std::vector<std::string>& args() const { return args_; }

  // Controls live here under an id that the script's wrapper keeps.
  uint32_t AdoptControl(std::unique_ptr<ScriptedControl> control);
  // nullptr once the control has been let go.
  ScriptedControl* FindControl(uint32_t id) const;
  void DropControl(uint32_t id);

  void RequestExit(int code);
  bool exiting() const { return exiting_; }

  // Runs `fn` under duk_safe_call with no arguments; an error it raises is
  // reported. False when it failed.
  bool SafeCall(duk_safe_call_function fn, void* data);
  // Prints the error value at `index` as a script error and counts it;
  // nothing once the script has asked to exit. Only where the engine may
  // throw: inside a native function or a safe call.
  void ReportError(duk_idx_t index);
  // Where the last throw happened, for thrown values that carry no line.
  void set_lastThrowLine(int line) { lastThrowLine_ = line; }

  // Script functions kept for a later call from C++ (answers, timers).
  // KeepFunction stores the function at `index` (native functions only).
  uint32_t KeepFunction(duk_idx_t index);
  // Pushes the arguments of a kept function's call; returns their number.
  using PushArguments = duk_idx_t (*)(duk_context* ctx, void* data);
  // Calls the kept function once and forgets it; nothing once exiting.
  void CallKeptFunction(uint32_t id, PushArguments push, void* data);

  // The page window, made when a control is first embedded.
  ui::PageWindow* page() const { return page_; }
  bool pageClosed() const { return pageClosed_; }
  // nullptr when the page has been closed.
  ui::PageWindow* EnsurePage(int width, int height);
  void ClosePage();
  ui::COLORREF background() const { return background_; }
  void SetBackground(ui::COLORREF color);

  // Storage that outlives a native function's frame, for values on their
  // way between C++ helpers and the engine. Each use fills it and pushes it
  // before anything else can run.
  std::string& scratchText() { return scratchText_; }
  std::vector<std::string>& scratchList() { return scratchList_; }

 private:
  bool ReadScript(std::string* source);
  void RecordScriptError(const char* file, int line, const char* message);

  std::string scriptPath_;
  std::vector<std::string> args_;
  duk_context* ctx_ = nullptr;
  std::map<uint32_t, std::unique_ptr<ScriptedControl>> controls_;
  uint32_t lastControlId_ = 0;
  uint32_t lastKeptId_ = 0;
  bool exiting_ = false;
  int exitCode_ = kExitSuccess;
  int scriptErrors_ = 0;
  int lastThrowLine_ = 0;
  ui::PageWindow* page_ = nullptr;
  bool pageClosed_ = false;
  ui::COLORREF background_ = 0xFFFFFF;
  std::string scratchText_;
  std::vector<std::string> scratchList_;
};

// Once the script has called host.exit, host functions refuse to go on:
// this raises the error that unwinds the script again.
void ThrowIfExiting(duk_context* ctx);

#endif  // SENDWELL_HOST_SCRIPT_HOST_H_
