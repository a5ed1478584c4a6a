#include "host/control_binding.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host/control_calls.h"
#include "host/event_sink.h"
#include "host/hresult_text.h"
#include "host/ids_binding.h"
#include "host/js_text.h"
#include "host/script_error.h"
#include "host/script_host.h"
#include "host/variant_binding.h"

namespace {

// Hidden keys (a leading 0xFF byte): never seen by proxy traps or scripts.
constexpr char kControlIdKey[] = "\377controlId";
constexpr char kEventsKey[] = "\377events";
constexpr char kMethodTargetKey[] = "\377methodTarget";
constexpr char kMethodDispidKey[] = "\377methodDispid";
constexpr char kMethodNameKey[] = "\377methodName";
// In the global stash.
constexpr char kHandlerKey[] = "\377controlHandler";
constexpr char kPrototypeKey[] = "\377controlPrototype";
constexpr char kAttachEventKey[] = "\377attachEvent";
constexpr char kDetachEventKey[] = "\377detachEvent";

constexpr char kAttachEvent[] = "attachEvent";
constexpr char kDetachEvent[] = "detachEvent";

// ---- C++ helpers: they may hold strings and COM pointers, never call into
// the engine, and report through an ErrorText.

std::string NameOf(const char* name, size_t length) {
  return Utf8FromJs(std::string_view(name, length));
}

Lookup LookUpMember(ScriptHost& host, uint32_t id, const char* name, size_t length,
                    MemberInfo* member, ErrorText* error) {
  return LookUpMember(host.FindControl(id), NameOf(name, length), member, error);
}

bool GetProperty(ScriptHost& host, uint32_t id, DISPID dispid, const char* name, size_t length,
                 VARIANT* value, ErrorText* error) {
  return GetProperty(host.FindControl(id), dispid, NameOf(name, length), value, error);
}

void AddTheTypeTaken(ScriptHost& host, uint32_t id, DISPID dispid, const char* name, size_t length,
                     ErrorText* error) {
  AddTheTypeTaken(host.FindControl(id), dispid, NameOf(name, length), error);
}

bool PutProperty(ScriptHost& host, uint32_t id, DISPID dispid, const char* name, size_t length,
                 VARIANT* value, ErrorText* error) {
  return PutProperty(host.FindControl(id), dispid, NameOf(name, length), value, error);
}

bool CallMethod(ScriptHost& host, uint32_t id, DISPID dispid, const char* name, size_t length,
                VARIANT* args, uint32_t count, VARIANT* result, ErrorText* error) {
  return CallMethod(host.FindControl(id), dispid, NameOf(name, length), args, count, result, error);
}

bool CreateControl(ScriptHost& host, const char* progid, size_t length, uint32_t* id,
                   ErrorText* error) {
  std::unique_ptr<ScriptedControl> control;
  if (!CreateControl(NameOf(progid, length), &control, error)) return false;
  *id = host.AdoptControl(std::move(control));
  return true;
}

void DeliverEvent(ScriptHost& host, uint32_t id, DISPID event, DISPPARAMS* params);

// Finds the event and, when `connect`, makes sure the control's events
// reach this host.
bool FindEvent(ScriptHost& host, uint32_t id, const char* name, size_t length, bool connect,
               DISPID* dispid, ErrorText* error) {
  ScriptedControl* control = host.FindControl(id);
  if (!FindEvent(control, NameOf(name, length), dispid, error)) return false;
  if (!connect) return true;
  ScriptHost* owner = &host;
  return ConnectEvents(
      control,
      [owner, id](DISPID event, DISPPARAMS* params) { DeliverEvent(*owner, id, event, params); },
      error);
}

// "<prefix><name>: <error>".
void PrefixError(const char* prefix, const char* name, size_t length, ErrorText* error) {
  ErrorText reason = *error;
  error->Format("%s%s: %s", prefix, NameOf(name, length).c_str(), reason.text);
}

void FillDisplayName(ScriptHost& host, uint32_t id) {
  ScriptedControl* control = host.FindControl(id);
  host.scratchText() = control ? control->DisplayName() : "[object ActiveXObject]";
}

// ---- Engine side: plain values only on these frames.

duk_ret_t CallControlMethod(duk_context* ctx);

bool IsPlainString(duk_context* ctx, duk_idx_t index) {
  return duk_is_string(ctx, index) && !duk_is_symbol(ctx, index);
}

bool Equals(const char* name, size_t length, const char* literal) {
  return length == strlen(literal) && memcmp(name, literal, length) == 0;
}

// The member a trap was asked for, as text: ctrl[1] asks for the member "1".
const char* TrapName(duk_context* ctx, duk_size_t* length) {
  duk_to_string(ctx, 1);
  return duk_get_lstring(ctx, 1, length);
}

// attachEvent and detachEvent are the host's, whatever the control has.
bool IsHostMember(const char* name, size_t length) {
  return Equals(name, length, kAttachEvent) || Equals(name, length, kDetachEvent);
}

// Pushes the object holding the event handlers of the control at `index`,
// made when missing if `create`; undefined otherwise.
void PushEventTable(duk_context* ctx, duk_idx_t index, bool create) {
  index = duk_normalize_index(ctx, index);
  duk_get_prop_string(ctx, index, kEventsKey);
  if (duk_is_object(ctx, -1) || !create) return;
  duk_pop(ctx);
  duk_push_object(ctx);
  duk_dup_top(ctx);
  duk_put_prop_string(ctx, index, kEventsKey);
}

// [target key receiver]
duk_ret_t WrapperGet(duk_context* ctx) {
  if (duk_is_symbol(ctx, 1)) {
    duk_dup(ctx, 1);
    duk_get_prop(ctx, 0);
    return 1;
  }
  ScriptHost& host = ScriptHost::Of(ctx);
  uint32_t id = ControlIdAt(ctx, 0);
  duk_size_t length = 0;
  const char* name = TrapName(ctx, &length);
  if (IsHostMember(name, length)) {
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, name[0] == 'a' ? kAttachEventKey : kDetachEventKey);
    return 1;
  }
  ThrowIfExiting(ctx);
  MemberInfo member;
  ErrorText error;
  Lookup found = LookUpMember(host, id, name, length, &member, &error);
  if (found == Lookup::kUnknown) {
    // What every object has (toString, valueOf, ...) still answers.
    duk_dup(ctx, 1);
    if (duk_has_prop(ctx, 0)) {
      duk_dup(ctx, 1);
      duk_get_prop(ctx, 0);
      return 1;
    }
  }
  if (found != Lookup::kFound) ThrowScriptError(ctx, error);
  if (member.isMethod) {
    duk_push_c_function(ctx, CallControlMethod, DUK_VARARGS);
    duk_dup(ctx, 0);
    duk_put_prop_string(ctx, -2, kMethodTargetKey);
    duk_push_int(ctx, member.dispid);
    duk_put_prop_string(ctx, -2, kMethodDispidKey);
    duk_dup(ctx, 1);
    duk_put_prop_string(ctx, -2, kMethodNameKey);
    return 1;
  }
  VARIANT value;
  if (!GetProperty(host, id, member.dispid, name, length, &value, &error)) {
    ThrowScriptError(ctx, error);
  }
  PushVariant(ctx, &value);
  return 1;
}

// [target key value receiver]
duk_ret_t WrapperSet(duk_context* ctx) {
  if (duk_is_symbol(ctx, 1)) {
    duk_dup(ctx, 1);
    duk_dup(ctx, 2);
    duk_put_prop(ctx, 0);
    duk_push_true(ctx);
    return 1;
  }
  ThrowIfExiting(ctx);
  ScriptHost& host = ScriptHost::Of(ctx);
  uint32_t id = ControlIdAt(ctx, 0);
  duk_size_t length = 0;
  const char* name = TrapName(ctx, &length);
  MemberInfo member;
  ErrorText error;
  if (LookUpMember(host, id, name, length, &member, &error) != Lookup::kFound) {
    ThrowScriptError(ctx, error);
  }
  VARIANT value;
  if (!ReadVariant(ctx, 2, &value, &error)) {
    PrefixError("setting ", name, length, &error);
    AddTheTypeTaken(host, id, member.dispid, name, length, &error);
    ThrowScriptError(ctx, error);
  }
  if (!PutProperty(host, id, member.dispid, name, length, &value, &error)) {
    ThrowScriptError(ctx, error);
  }
  ThrowIfExiting(ctx);
  duk_push_true(ctx);
  return 1;
}

// [target key]
duk_ret_t WrapperHas(duk_context* ctx) {
  if (duk_is_symbol(ctx, 1)) {
    duk_dup(ctx, 1);
    duk_push_boolean(ctx, duk_has_prop(ctx, 0));
    return 1;
  }
  ScriptHost& host = ScriptHost::Of(ctx);
  uint32_t id = ControlIdAt(ctx, 0);
  duk_size_t length = 0;
  const char* name = TrapName(ctx, &length);
  if (IsHostMember(name, length)) {
    duk_push_true(ctx);
    return 1;
  }
  MemberInfo member;
  ErrorText error;
  Lookup found = LookUpMember(host, id, name, length, &member, &error);
  if (found == Lookup::kFailed) ThrowScriptError(ctx, error);
  if (found == Lookup::kFound) {
    duk_push_true(ctx);
    return 1;
  }
  duk_dup(ctx, 1);
  duk_push_boolean(ctx, duk_has_prop(ctx, 0));
  return 1;
}

duk_ret_t FinalizeControl(duk_context* ctx) {
  uint32_t id = ControlIdAt(ctx, 0);
  if (id != 0) ScriptHost::Of(ctx).DropControl(id);
  return 0;
}

duk_ret_t ControlToString(duk_context* ctx) {
  duk_push_this(ctx);
  uint32_t id = ControlIdAt(ctx, -1);
  ScriptHost& host = ScriptHost::Of(ctx);
  FillDisplayName(host, id);
  PushJsFromUtf8(ctx, host.scratchText().data(), host.scratchText().size());
  return 1;
}

duk_ret_t ConstructActiveXObject(duk_context* ctx) {
  ThrowIfExiting(ctx);
  if (!IsPlainString(ctx, 0)) {
    ThrowScriptError(ctx, DUK_ERR_TYPE_ERROR, "ActiveXObject: the ProgID must be a string");
  }
  ScriptHost& host = ScriptHost::Of(ctx);
  duk_size_t length = 0;
  const char* progid = duk_get_lstring(ctx, 0, &length);
  uint32_t id = 0;
  ErrorText error;
  if (!CreateControl(host, progid, length, &id, &error)) ThrowScriptError(ctx, error);
  PushControl(ctx, id);
  if (const ModuleResources* resources = host.FindControl(id)->moduleResources()) {
    AddControlIds(ctx, *resources);
  }
  return 1;
}

// attachEvent(name, fn) and detachEvent(name, fn), with the wrapper as this.
// Leaves [name fn this] and returns the event's DISPID.
DISPID PrepareEventCall(duk_context* ctx, const char* function, bool connect) {
  duk_set_top(ctx, 2);
  duk_push_this(ctx);
  uint32_t id = ControlIdAt(ctx, 2);
  ErrorText error;
  if (id == 0) {
    error.Format("%s must be called on a control", function);
    ThrowScriptError(ctx, DUK_ERR_TYPE_ERROR, error.text);
  }
  if (!IsPlainString(ctx, 0)) {
    error.Format("%s: the event name must be a string", function);
    ThrowScriptError(ctx, DUK_ERR_TYPE_ERROR, error.text);
  }
  if (!duk_is_callable(ctx, 1)) {
    error.Format("%s: the handler must be a function", function);
    ThrowScriptError(ctx, DUK_ERR_TYPE_ERROR, error.text);
  }
  duk_size_t length = 0;
  const char* name = duk_get_lstring(ctx, 0, &length);
  DISPID dispid = DISPID_UNKNOWN;
  if (!FindEvent(ScriptHost::Of(ctx), id, name, length, connect, &dispid, &error)) {
    ThrowScriptError(ctx, error);
  }
  return dispid;
}

duk_ret_t AttachEvent(duk_context* ctx) {
  ThrowIfExiting(ctx);
  DISPID dispid = PrepareEventCall(ctx, kAttachEvent, true);
  PushEventTable(ctx, 2, true);
  duk_push_int(ctx, dispid);
  duk_get_prop(ctx, -2);
  if (!duk_is_array(ctx, -1)) {
    duk_pop(ctx);
    duk_push_array(ctx);
    duk_push_int(ctx, dispid);
    duk_dup(ctx, -2);
    duk_put_prop(ctx, -4);
  }
  // [name fn this table handlers]
  duk_size_t count = duk_get_length(ctx, -1);
  bool present = false;
  for (duk_size_t i = 0; i < count && !present; ++i) {
    duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(i));
    present = duk_strict_equals(ctx, -1, 1) != 0;
    duk_pop(ctx);
  }
  if (!present) {
    duk_dup(ctx, 1);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(count));
  }
  duk_push_true(ctx);
  return 1;
}

duk_ret_t DetachEvent(duk_context* ctx) {
  ThrowIfExiting(ctx);
  DISPID dispid = PrepareEventCall(ctx, kDetachEvent, false);
  PushEventTable(ctx, 2, false);
  if (!duk_is_object(ctx, -1)) return 0;
  duk_push_int(ctx, dispid);
  duk_get_prop(ctx, -2);
  if (!duk_is_array(ctx, -1)) return 0;
  // [name fn this table handlers]: keep every handler but fn.
  duk_push_array(ctx);
  duk_size_t count = duk_get_length(ctx, -2);
  duk_uarridx_t kept = 0;
  for (duk_size_t i = 0; i < count; ++i) {
    duk_get_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    if (duk_strict_equals(ctx, -1, 1)) {
      duk_pop(ctx);
    } else {
      duk_put_prop_index(ctx, -2, kept++);
    }
  }
  duk_push_int(ctx, dispid);
  duk_insert(ctx, -2);
  duk_put_prop(ctx, 3);
  return 0;
}

struct EventCall {
  uint32_t id;
  DISPID event;
  DISPPARAMS* params;
};

duk_ret_t RunEventHandlers(duk_context* ctx, void* data) {
  const auto* call = static_cast<const EventCall*>(data);
  ScriptHost& host = ScriptHost::Of(ctx);
  ScriptedControl* control = host.FindControl(call->id);
  if (control == nullptr || control->wrapper() == nullptr) return 0;
  duk_push_heapptr(ctx, control->wrapper());
  PushEventTable(ctx, -1, false);
  if (!duk_is_object(ctx, -1)) return 0;
  duk_push_int(ctx, call->event);
  duk_get_prop(ctx, -2);
  if (!duk_is_array(ctx, -1)) return 0;
  // A handler may attach or detach while the event runs: call the handlers
  // that were attached when it began.
  duk_idx_t handlers = duk_get_top_index(ctx);
  duk_size_t count = duk_get_length(ctx, handlers);
  duk_push_array(ctx);
  for (duk_size_t i = 0; i < count; ++i) {
    duk_get_prop_index(ctx, handlers, static_cast<duk_uarridx_t>(i));
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
  }
  duk_idx_t snapshot = duk_get_top_index(ctx);
  uint32_t argc = call->params->cArgs;
  for (duk_size_t i = 0; i < count && !host.exiting(); ++i) {
    duk_get_prop_index(ctx, snapshot, static_cast<duk_uarridx_t>(i));
    duk_require_stack(ctx, static_cast<duk_idx_t>(argc) + 1);
    for (uint32_t k = 0; k < argc; ++k) {
      VARIANT copy;
      VariantInit(&copy);
      VariantCopy(&copy, &call->params->rgvarg[argc - 1 - k]);
      PushVariant(ctx, &copy);
    }
    if (duk_pcall(ctx, static_cast<duk_idx_t>(argc)) != DUK_EXEC_SUCCESS) host.ReportError(-1);
    duk_pop(ctx);
  }
  return 0;
}

void DeliverEvent(ScriptHost& host, uint32_t id, DISPID event, DISPPARAMS* params) {
  if (host.exiting() || host.context() == nullptr) return;
  EventCall call{id, event, params};
  host.SafeCall(RunEventHandlers, &call);
}

// A method read from a wrapper: it carries its control, DISPID and name.
duk_ret_t CallControlMethod(duk_context* ctx) {
  ThrowIfExiting(ctx);
  ScriptHost& host = ScriptHost::Of(ctx);
  duk_idx_t argc = duk_get_top(ctx);
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, kMethodTargetKey);
  uint32_t id = ControlIdAt(ctx, -1);
  duk_pop(ctx);
  duk_get_prop_string(ctx, -1, kMethodDispidKey);
  DISPID dispid = duk_get_int(ctx, -1);
  duk_pop(ctx);
  duk_get_prop_string(ctx, -1, kMethodNameKey);
  duk_size_t length = 0;
  const char* name = duk_get_lstring(ctx, -1, &length);
  // The arguments live in an engine buffer, which an error cannot leak.
  auto* args = static_cast<VARIANT*>(
      duk_push_fixed_buffer(ctx, static_cast<duk_size_t>(argc) * sizeof(VARIANT)));
  for (duk_idx_t i = 0; i < argc; ++i) VariantInit(&args[i]);
  ErrorText error;
  for (duk_idx_t i = 0; i < argc; ++i) {
    if (ReadVariant(ctx, i, &args[argc - 1 - i], &error)) continue;
    for (duk_idx_t k = 0; k < argc; ++k) VariantClear(&args[k]);
    char prefix[32];
    snprintf(prefix, sizeof prefix, "argument %d of ", static_cast<int>(i) + 1);
    PrefixError(prefix, name, length, &error);
    ThrowScriptError(ctx, error);
  }
  VARIANT result;
  VariantInit(&result);
  if (!CallMethod(host, id, dispid, name, length, args, static_cast<uint32_t>(argc), &result,
                  &error)) {
    ThrowScriptError(ctx, error);
  }
  if (host.exiting()) {
    VariantClear(&result);
    ThrowIfExiting(ctx);
  }
  PushVariant(ctx, &result);
  return 1;
}

}  // namespace

void InstallControlBinding(duk_context* ctx) {
  duk_push_global_stash(ctx);

  duk_push_object(ctx);
  duk_push_c_function(ctx, WrapperGet, 3);
  duk_put_prop_string(ctx, -2, "get");
  duk_push_c_function(ctx, WrapperSet, 4);
  duk_put_prop_string(ctx, -2, "set");
  duk_push_c_function(ctx, WrapperHas, 2);
  duk_put_prop_string(ctx, -2, "has");
  duk_put_prop_string(ctx, -2, kHandlerKey);

  // Not enumerable, like the methods of Object.prototype they stand for.
  duk_push_object(ctx);
  duk_push_string(ctx, "toString");
  duk_push_c_function(ctx, ControlToString, 0);
  duk_def_prop(ctx, -3,
               DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_CONFIGURABLE);
  duk_push_string(ctx, "toJSON");
  duk_push_c_function(ctx, ControlToString, 1);
  duk_def_prop(ctx, -3,
               DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_CONFIGURABLE);
  duk_put_prop_string(ctx, -2, kPrototypeKey);

  duk_push_c_function(ctx, AttachEvent, 2);
  duk_put_prop_string(ctx, -2, kAttachEventKey);
  duk_push_c_function(ctx, DetachEvent, 2);
  duk_put_prop_string(ctx, -2, kDetachEventKey);
  duk_pop(ctx);

  duk_push_c_function(ctx, ConstructActiveXObject, 1);
  duk_put_global_string(ctx, "ActiveXObject");
}

void PushControl(duk_context* ctx, uint32_t id) {
  duk_push_object(ctx);
  duk_idx_t target = duk_get_top_index(ctx);
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kPrototypeKey);
  duk_set_prototype(ctx, target);
  duk_push_uint(ctx, id);
  duk_put_prop_string(ctx, target, kControlIdKey);
  duk_push_c_function(ctx, FinalizeControl, 2);
  duk_set_finalizer(ctx, target);
  if (ScriptedControl* control = ScriptHost::Of(ctx).FindControl(id)) {
    control->set_wrapper(duk_get_heapptr(ctx, target));
  }
  duk_get_prop_string(ctx, -1, kHandlerKey);
  duk_remove(ctx, -2);
  duk_push_proxy(ctx, 0);
}

uint32_t ControlIdAt(duk_context* ctx, duk_idx_t index) {
  if (!duk_is_object(ctx, index)) return 0;
  duk_get_prop_string(ctx, index, kControlIdKey);
  uint32_t id = duk_is_number(ctx, -1) ? duk_get_uint(ctx, -1) : 0;
  duk_pop(ctx);
  return id;
}

uint32_t RequireControlId(duk_context* ctx, duk_idx_t index, const char* function) {
  uint32_t id = ControlIdAt(ctx, index);
  if (id == 0 || ScriptHost::Of(ctx).FindControl(id) == nullptr) {
    ErrorText error;
    error.Format("%s: expected a control made with new ActiveXObject", function);
    ThrowScriptError(ctx, DUK_ERR_TYPE_ERROR, error.text);
  }
  return id;
}
