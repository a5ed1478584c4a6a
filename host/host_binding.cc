#include "host/host_binding.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/control_binding.h"
#include "host/js_text.h"
#include "host/script_arguments.h"
#include "host/script_error.h"
#include "host/script_host.h"

extern char** environ;

namespace {

// Exit codes a process can report.
constexpr int kHighestExitCode = 255;

void WriteLine(const char* text, size_t length) {
  std::string line = Utf8FromJs(std::string_view(text, length));
  line += '\n';
  fwrite(line.data(), 1, line.size(), stdout);
}

duk_ret_t HostExit(duk_context* ctx) {
  int code = duk_is_undefined(ctx, 0)
                 ? 0
                 : RequireWholeNumber(ctx, 0, 0, kHighestExitCode, "host.exit: the code");
  ScriptHost::Of(ctx).RequestExit(code);
  ThrowIfExiting(ctx);
  return 0;
}

duk_ret_t ConsoleLog(duk_context* ctx) {
  duk_idx_t count = duk_get_top(ctx);
  for (duk_idx_t i = 0; i < count; ++i) {
    if (duk_is_string(ctx, i) && !duk_is_symbol(ctx, i)) continue;
    if (duk_is_symbol(ctx, i)) {
      // String(symbol) names it; plain coercion would throw.
      duk_get_global_string(ctx, "String");
      duk_dup(ctx, i);
      duk_call(ctx, 1);
      duk_replace(ctx, i);
      continue;
    }
    if (!duk_is_object(ctx, i)) {
      duk_to_string(ctx, i);
      continue;
    }
    if (ControlIdAt(ctx, i) != 0 || duk_is_error(ctx, i) || duk_is_function(ctx, i)) {
      duk_to_string(ctx, i);
      continue;
    }
    duk_dup(ctx, i);
    duk_json_encode(ctx, -1);
    // JSON has no text for some objects; fall back on their string form.
    if (duk_is_string(ctx, -1)) {
      duk_replace(ctx, i);
    } else {
      duk_pop(ctx);
      duk_to_string(ctx, i);
    }
  }
  duk_push_string(ctx, " ");
  duk_insert(ctx, 0);
  duk_join(ctx, count);
  duk_size_t length = 0;
  const char* text = duk_get_lstring(ctx, -1, &length);
  WriteLine(text, length);
  return 0;
}

void PushArgs(duk_context* ctx, const std::vector<std::string>& args) {
  duk_push_array(ctx);
  for (size_t i = 0; i < args.size(); ++i) {
    PushJsFromUtf8(ctx, args[i].data(), args[i].size());
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
  }
}

void PushEnvironment(duk_context* ctx) {
  duk_push_object(ctx);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* equals = strchr(*entry, '=');
    if (equals == nullptr) continue;
    PushJsFromUtf8(ctx, *entry, static_cast<size_t>(equals - *entry));
    PushJsFromUtf8(ctx, equals + 1, strlen(equals + 1));
    duk_put_prop(ctx, -3);
  }
}

}  // namespace

void InstallHostBinding(duk_context* ctx) {
  duk_push_object(ctx);
  PushArgs(ctx, ScriptHost::Of(ctx).args());
  duk_put_prop_string(ctx, -2, "args");
  PushEnvironment(ctx);
  duk_put_prop_string(ctx, -2, "env");
  duk_push_c_function(ctx, HostExit, 1);
  duk_put_prop_string(ctx, -2, "exit");
  duk_put_global_string(ctx, "host");

  duk_push_object(ctx);
  duk_push_c_function(ctx, ConsoleLog, DUK_VARARGS);
  duk_put_prop_string(ctx, -2, "log");
  duk_put_global_string(ctx, "console");
}
