#include "host/script_host.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/control_binding.h"
#include "host/host_binding.h"
#include "host/ids_binding.h"
#include "host/js_text.h"
#include "host/page_binding.h"
#include "host/script_error.h"
#include "host/user_binding.h"
#include "platform/com/class_objects.h"
#include "platform/ui/backend.h"
#include "platform/ui/scripted_user.h"

namespace {

// The page a control is embedded in, unless the control is larger.
constexpr int kPageWidth = 640;
constexpr int kPageHeight = 480;

// In the global stash, under a hidden key (a leading 0xFF byte).
constexpr char kKeptFunctionsKey[] = "\377keptFunctions";

void OnFatalError(void*, const char* message) {
  fprintf(stderr, "sendwell-host: script engine failure: %s\n", message ? message : "");
  fflush(stderr);
  abort();
}

// Duktape.errThrow sees every value as it is thrown, while the script's
// frame is still on the call stack; a thrown value that is not an Error
// carries no line of its own.
duk_ret_t RecordThrowSite(duk_context* ctx) {
  for (duk_int_t level = -2;; --level) {
    duk_inspect_callstack_entry(ctx, level);
    if (duk_is_undefined(ctx, -1)) {
      duk_pop(ctx);
      break;
    }
    duk_get_prop_string(ctx, -1, "lineNumber");
    int line = duk_get_int(ctx, -1);
    duk_pop_2(ctx);
    if (line > 0) {
      ScriptHost::Of(ctx).set_lastThrowLine(line);
      break;
    }
  }
  duk_set_top(ctx, 1);
  return 1;
}

duk_ret_t InstallGlobals(duk_context* ctx, void*) {
  duk_push_global_stash(ctx);
  duk_push_object(ctx);
  duk_put_prop_string(ctx, -2, kKeptFunctionsKey);
  duk_pop(ctx);
  duk_get_global_string(ctx, "Duktape");
  duk_push_c_function(ctx, RecordThrowSite, 1);
  duk_put_prop_string(ctx, -2, "errThrow");
  duk_pop(ctx);
  InstallControlBinding(ctx);
  InstallPageBinding(ctx);
  InstallUserBinding(ctx);
  InstallHostBinding(ctx);
  InstallIdsBinding(ctx);
  return 0;
}

struct ScriptSource {
  const char* text;
  size_t length;
};

duk_ret_t CompileAndRun(duk_context* ctx, void* data) {
  const auto* source = static_cast<const ScriptSource*>(data);
  const std::string& path = ScriptHost::Of(ctx).scriptPath();
  PushJsFromUtf8(ctx, path.data(), path.size());
  duk_compile_lstring_filename(ctx, 0, source->text, source->length);
  duk_call(ctx, 0);
  return 0;
}

// Reports the error value passed as the one argument.
duk_ret_t ReportArgument(duk_context* ctx, void*) {
  ScriptHost::Of(ctx).ReportError(0);
  return 0;
}

struct KeptCall {
  uint32_t id;
  ScriptHost::PushArguments push;
  void* data;
};

duk_ret_t CallKept(duk_context* ctx, void* data) {
  const auto* call = static_cast<const KeptCall*>(data);
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kKeptFunctionsKey);
  duk_get_prop_index(ctx, -1, call->id);
  duk_del_prop_index(ctx, -2, call->id);
  if (!duk_is_callable(ctx, -1)) return 0;
  duk_idx_t count = call->push ? call->push(ctx, call->data) : 0;
  if (duk_pcall(ctx, count) != DUK_EXEC_SUCCESS) ScriptHost::Of(ctx).ReportError(-1);
  return 0;
}

}  // namespace

ScriptHost::ScriptHost(std::string scriptPath, std::vector<std::string> args)
    : scriptPath_(std::move(scriptPath)), args_(std::move(args)) {}

ScriptHost::~ScriptHost() {
  controls_.clear();
  if (ctx_ != nullptr) duk_destroy_heap(ctx_);
}

ScriptHost& ScriptHost::Of(duk_context* ctx) {
  duk_memory_functions functions;
  duk_get_memory_functions(ctx, &functions);
  return *static_cast<ScriptHost*>(functions.udata);
}

bool ScriptHost::ReadScript(std::string* source) {
  FILE* file = fopen(scriptPath_.c_str(), "rb");
  struct stat status;
  if (file != nullptr && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
    fclose(file);
    fprintf(stderr, "sendwell-host: %s is a folder, not a script\n", scriptPath_.c_str());
    return false;
  }
  if (file == nullptr) {
    fprintf(stderr, "sendwell-host: cannot read %s: %s\n", scriptPath_.c_str(), strerror(errno));
    return false;
  }
  std::string text;
  char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  bool failed = ferror(file) != 0;
  int error = errno;
  fclose(file);
  if (failed) {
    fprintf(stderr, "sendwell-host: cannot read %s: %s\n", scriptPath_.c_str(), strerror(error));
    return false;
  }
  *source = std::move(text);
  if (source->starts_with("\xEF\xBB\xBF")) source->erase(0, 3);
  // A "#!" line keeps its place, so line numbers stay right.
  if (source->starts_with("#!")) source->replace(0, 2, "//");
  return true;
}

int ScriptHost::Run() {
  int failure = kExitSuccess;
  if (!Start(&failure)) return failure;
  if (!exiting_ && page_ != nullptr && !pageClosed_) ui::GetBackend().RunPage(page_);
  return Finish();
}

bool ScriptHost::Start(int* failure) {
  std::string source;
  if (!ReadScript(&source)) {
    *failure = kExitUsage;
    return false;
  }
  CoInitialize(nullptr);
  ctx_ = duk_create_heap(nullptr, nullptr, nullptr, this, OnFatalError);
  if (ctx_ == nullptr) {
    fprintf(stderr, "sendwell-host: cannot create the script engine\n");
    CoUninitialize();
    *failure = kExitScriptFailed;
    return false;
  }
  if (SafeCall(InstallGlobals, nullptr)) {
    ScriptSource script{source.data(), source.size()};
    SafeCall(CompileAndRun, &script);
  }
  return true;
}

int ScriptHost::Finish() {
  // The page goes with the run: controls first, so their windows close
  // before the page does and before the module can be unloaded.
  controls_.clear();
  ClosePage();
  duk_destroy_heap(ctx_);
  ctx_ = nullptr;
  const std::vector<std::string>& errors = ui::GetUser().errors();
  for (const std::string& error : errors) fprintf(stderr, "sendwell-host: %s\n", error.c_str());
  bool userErrors = !errors.empty();
  // Answers nobody used would otherwise outlive this host.
  ui::GetUser().Reset();
  CoUninitialize();
  fflush(stdout);
  if (exiting_) return exitCode_;
  return scriptErrors_ > 0 || userErrors ? kExitScriptFailed : kExitSuccess;
}

uint32_t ScriptHost::AdoptControl(std::unique_ptr<ScriptedControl> control) {
  uint32_t id = ++lastControlId_;
  controls_.emplace(id, std::move(control));
  return id;
}

ScriptedControl* ScriptHost::FindControl(uint32_t id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second.get();
}

void ScriptHost::DropControl(uint32_t id) {
  auto it = controls_.find(id);
  if (it == controls_.end()) return;
  // Out of the map before the release, which may reach back into the host.
  std::unique_ptr<ScriptedControl> control = std::move(it->second);
  controls_.erase(it);
}

void ScriptHost::RequestExit(int code) {
  if (exiting_) return;
  exiting_ = true;
  exitCode_ = code;
  // With windows, the run waits for the page to close: exiting closes it.
  ClosePage();
}

bool ScriptHost::SafeCall(duk_safe_call_function fn, void* data) {
  if (duk_safe_call(ctx_, fn, data, 0, 1) == DUK_EXEC_SUCCESS) {
    duk_pop(ctx_);
    return true;
  }
  if (duk_safe_call(ctx_, ReportArgument, nullptr, 1, 0) != DUK_EXEC_SUCCESS) {
    RecordScriptError(nullptr, 0, "an error whose message could not be read");
  }
  return false;
}

void ScriptHost::ReportError(duk_idx_t index) {
  if (exiting_) return;
  index = duk_normalize_index(ctx_, index);
  int line = lastThrowLine_;
  const char* file = nullptr;
  if (duk_is_error(ctx_, index)) {
    duk_get_prop_string(ctx_, index, "lineNumber");
    line = duk_get_int(ctx_, -1);
    duk_pop(ctx_);
    duk_get_prop_string(ctx_, index, "fileName");
    file = duk_get_string(ctx_, -1);
  } else {
    duk_push_undefined(ctx_);
  }
  duk_dup(ctx_, index);
  const char* message = duk_safe_to_string(ctx_, -1);
  RecordScriptError(file, line, message);
  duk_pop_2(ctx_);
}

void ScriptHost::RecordScriptError(const char* file, int line, const char* message) {
  ++scriptErrors_;
  std::string where = file != nullptr && *file != '\0' ? Utf8FromJs(file) : scriptPath_;
  if (line > 0) where += ":" + std::to_string(line);
  fprintf(stderr, "%s: %s\n", where.c_str(), Utf8FromJs(message).c_str());
  fflush(stderr);
}

uint32_t ScriptHost::KeepFunction(duk_idx_t index) {
  index = duk_normalize_index(ctx_, index);
  uint32_t id = ++lastKeptId_;
  duk_push_global_stash(ctx_);
  duk_get_prop_string(ctx_, -1, kKeptFunctionsKey);
  duk_dup(ctx_, index);
  duk_put_prop_index(ctx_, -2, id);
  duk_pop_2(ctx_);
  return id;
}

void ScriptHost::CallKeptFunction(uint32_t id, PushArguments push, void* data) {
  if (exiting_ || ctx_ == nullptr) return;
  KeptCall call{id, push, data};
  SafeCall(CallKept, &call);
}

ui::PageWindow* ScriptHost::EnsurePage(int width, int height) {
  if (pageClosed_) return nullptr;
  if (page_ == nullptr) {
    page_ = ui::GetBackend().CreatePage(std::max(width, kPageWidth), std::max(height, kPageHeight));
    if (page_ != nullptr) page_->SetBackground(background_);
  }
  return page_;
}

void ScriptHost::ClosePage() {
  if (page_ != nullptr && !pageClosed_) page_->Close();
  pageClosed_ = true;
}

void ScriptHost::SetBackground(ui::COLORREF color) {
  background_ = color;
  if (page_ != nullptr && !pageClosed_) page_->SetBackground(color);
}

void ThrowIfExiting(duk_context* ctx) {
  if (ScriptHost::Of(ctx).exiting()) ThrowScriptError(ctx, DUK_ERR_ERROR, "host.exit was called");
}
