#include "host/host_binding.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host/control_binding.h"
#include "host/js_text.h"
#include "host/script_arguments.h"
#include "host/script_error.h"
#include "host/script_host.h"
#include "platform/inet/internet_session.h"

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

// Plain C++ work for host.fetch: the body of an https GET, or false with
// the reason in `error`.
bool FetchText(const std::string& url, std::string* body, ErrorText* error) {
  try {
    CInternetSession session(nullptr);
    std::unique_ptr<CHttpFile> response(session.OpenURL(url.c_str()));
    uint32_t status = 0;
    if (!response->QueryInfoStatusCode(status) || status / 100 != 2) {
      error->Format("host.fetch: %s answered with status %u", url.c_str(), status);
      return false;
    }
    char buffer[16384];
    while (size_t n = response->Read(buffer, sizeof buffer)) body->append(buffer, n);
    return true;
  } catch (const CInternetException& e) {
    error->Format("host.fetch: %s: %s", url.c_str(), e.text().c_str());
    return false;
  }
}

duk_ret_t HostFetch(duk_context* ctx) {
  ThrowIfExiting(ctx);
  ErrorText error;
  bool ok;
  {
    duk_size_t length = 0;
    const char* text = RequireString(ctx, 0, &length, "host.fetch: the URL");
    std::string url = Utf8FromJs(std::string_view(text, length));
    std::string body;
    ok = FetchText(url, &body, &error);
    if (ok) PushJsFromUtf8(ctx, body.data(), body.size());
  }
  if (!ok) ThrowScriptError(ctx, error);
  return 1;
}

duk_ret_t HostReadFile(duk_context* ctx) {
  ThrowIfExiting(ctx);
  ErrorText error;
  {
    duk_size_t length = 0;
    const char* text = RequireString(ctx, 0, &length, "host.readFile: the path");
    std::string path = Utf8FromJs(std::string_view(text, length));
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    if (in) content << in.rdbuf();
    if (!in) {
      error.Format("host.readFile: cannot read %s", path.c_str());
    } else {
      // The bytes as they are: two files compare equal exactly when their
      // contents do.
      std::string bytes = content.str();
      duk_push_lstring(ctx, bytes.data(), bytes.size());
    }
  }
  if (!error.empty()) ThrowScriptError(ctx, error);
  return 1;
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
  duk_push_c_function(ctx, HostFetch, 1);
  duk_put_prop_string(ctx, -2, "fetch");
  duk_push_c_function(ctx, HostReadFile, 1);
  duk_put_prop_string(ctx, -2, "readFile");
  duk_put_global_string(ctx, "host");

  duk_push_object(ctx);
  duk_push_c_function(ctx, ConsoleLog, DUK_VARARGS);
  duk_put_prop_string(ctx, -2, "log");
  duk_put_global_string(ctx, "console");
}
