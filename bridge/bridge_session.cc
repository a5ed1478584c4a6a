#include "bridge/bridge_session.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "bridge/json_variant.h"
#include "bridge/native_message.h"
#include "bridge/origin_policy.h"
#include "host/control_calls.h"
#include "host/hresult_text.h"
#include "platform/ui/backend.h"

namespace {

using nlohmann::json;

// HRESULTs a page sees besides the control's own.
constexpr HRESULT kNotAllowed = E_ACCESSDENIED;
constexpr HRESULT kTooLarge = MakeHResult(0x8007007A);  // ERROR_INSUFFICIENT_BUFFER

// The drop window ctrl.show() opens: room for the control and a margin.
constexpr int kDropWindowWidth = 220;
constexpr int kDropWindowHeight = 120;

void Malformed(ErrorText* error, const char* format, const std::string& what) {
  error->hr = E_INVALIDARG;
  error->Format(format, what.c_str());
}

// A member of `request` that must be a non-empty string.
bool TextField(const json& request, const char* key, std::string* text, ErrorText* error) {
  auto it = request.find(key);
  if (it == request.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    Malformed(error, "the request has no \"%s\" text", key);
    return false;
  }
  *text = it->get<std::string>();
  return true;
}

// The id to answer with: a positive whole number, else null.
json RequestId(const json& message) {
  auto it = message.find("id");
  if (it == message.end()) return nullptr;
  if (it->is_number_unsigned() && it->get<uint64_t>() > 0) return *it;
  if (it->is_number_integer() && it->get<int64_t>() > 0) return *it;
  return nullptr;
}

}  // namespace

BridgeSession::BridgeSession(Sender send) : send_(std::move(send)) {}

BridgeSession::~BridgeSession() { ReleaseAll(); }

void BridgeSession::Handle(std::string_view message) {
  // Without exceptions: a parse failure is a discarded value, and invalid
  // UTF-8 inside a string is a parse failure.
  json parsed = json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    ErrorText error;
    Malformed(&error, "%s", "the message is not a JSON object");
    Fail(nullptr, error);
    return;
  }
  if (parsed.contains("hello")) {
    HandleHello(parsed);
    return;
  }
  json id = RequestId(parsed);
  ErrorText error;
  if (id.is_null()) {
    Malformed(&error, "%s", "the request has no id (a positive whole number)");
    Fail(nullptr, error);
    return;
  }
  std::string op;
  json value;
  if (TextField(parsed, "op", &op, &error) && Run(op, parsed, &value, &error)) {
    Answer(id, std::move(value));
  } else {
    Fail(id, error);
  }
}

void BridgeSession::HandleHello(const json& message) {
  auto origin = message.find("origin");
  ErrorText error;
  if (greeted_) {
    Malformed(&error, "%s", "the page's origin was named already");
  } else if (origin == message.end() || !origin->is_string()) {
    Malformed(&error, "%s", "the first message names no origin");
  } else {
    greeted_ = true;
    origin_ = origin->get<std::string>();
    return;
  }
  Fail(nullptr, error);
}

bool BridgeSession::Run(const std::string& op, const json& request, json* value, ErrorText* error) {
  *value = nullptr;
  if (op == "create") return Create(request, value, error);
  auto handle = request.find("ctrl");
  if (handle == request.end() || !handle->is_number_integer()) {
    Malformed(error, "the request has no \"%s\" handle", "ctrl");
    return false;
  }
  auto found = handle->get<int64_t>() > 0 && handle->get<int64_t>() <= UINT32_MAX
                   ? controls_.find(static_cast<uint32_t>(handle->get<int64_t>()))
                   : controls_.end();
  if (found == controls_.end()) {
    LiveControl(nullptr, error);
    return false;
  }
  Control& control = found->second;
  if (op == "show") return Show(control, error);
  if (op == "hide") {
    if (control.window != nullptr) control.window->SetVisible(false);
    return true;
  }
  if (op == "release") {
    Release(found->first);
    return true;
  }
  std::string name;
  if (op == "get")
    return TextField(request, "name", &name, error) && Get(control, name, value, error);
  if (op == "set")
    return TextField(request, "name", &name, error) && Set(control, name, request, error);
  if (op == "call") {
    return TextField(request, "name", &name, error) && Call(control, name, request, value, error);
  }
  if (op == "on") {
    return TextField(request, "name", &name, error) && Listen(found->first, control, name, error);
  }
  Malformed(error, "'%s' is not an operation of the bridge", op);
  return false;
}

bool BridgeSession::Create(const json& request, json* value, ErrorText* error) {
  std::string progid;
  if (!TextField(request, "progId", &progid, error)) return false;
  error->hr = kNotAllowed;
  if (!greeted_) {
    error->Set("the extension did not name the page's origin");
    return false;
  }
  // Refused before the person is asked: no question for what cannot be.
  if (!IsControlProgId(progid)) {
    error->Format("'%s' cannot be created from a web page: only Sendwell's control can",
                  progid.c_str());
    return false;
  }
  if (!MayUseControl(origin_)) {
    error->Format("%s may not use Sendwell on this computer: %s", origin_.c_str(),
                  IsEligibleOrigin(origin_)
                      ? "the person did not allow it (sendwell-bridge --allow ORIGIN allows it)"
                      : "only https pages, and http pages on this computer, can");
    return false;
  }
  std::unique_ptr<ScriptedControl> object;
  if (!CreateControl(progid, &object, error)) return false;
  uint32_t handle = ++lastHandle_;
  controls_[handle].object = std::move(object);
  *value = handle;
  return true;
}

bool BridgeSession::Get(Control& control, const std::string& name, json* value, ErrorText* error) {
  MemberInfo member;
  if (LookUpMember(control.object.get(), name, &member, error) != Lookup::kFound) return false;
  if (member.isMethod) {
    error->hr = DISP_E_MEMBERNOTFOUND;
    error->Format("'%s' is a method of %s: call it", name.c_str(),
                  ControlName(control.object.get()).c_str());
    return false;
  }
  VARIANT result;
  VariantInit(&result);
  if (!GetProperty(control.object.get(), member.dispid, name, &result, error)) return false;
  bool converted = JsonFromVariant(result, value, error);
  VariantClear(&result);
  return converted;
}

bool BridgeSession::Set(Control& control, const std::string& name, const json& request,
                        ErrorText* error) {
  MemberInfo member;
  if (LookUpMember(control.object.get(), name, &member, error) != Lookup::kFound) return false;
  if (member.isMethod) {
    error->hr = DISP_E_MEMBERNOTFOUND;
    error->Format("'%s' is a method of %s, not a property to set", name.c_str(),
                  ControlName(control.object.get()).c_str());
    return false;
  }
  auto given = request.find("value");
  VARIANT value;
  if (!VariantFromJson(given == request.end() ? json(nullptr) : *given, &value, error)) {
    std::string reason = error->text;
    error->Format("setting %s: %s", name.c_str(), reason.c_str());
    AddTheTypeTaken(control.object.get(), member.dispid, name, error);
    return false;
  }
  return PutProperty(control.object.get(), member.dispid, name, &value, error);
}

bool BridgeSession::Call(Control& control, const std::string& name, const json& request,
                         json* value, ErrorText* error) {
  MemberInfo member;
  if (LookUpMember(control.object.get(), name, &member, error) != Lookup::kFound) return false;
  if (!member.isMethod) {
    error->hr = DISP_E_MEMBERNOTFOUND;
    error->Format("'%s' is a property of %s: get or set it", name.c_str(),
                  ControlName(control.object.get()).c_str());
    return false;
  }
  json given = request.value("args", json::array());
  if (!given.is_array()) {
    Malformed(error, "the arguments of %s are not a list", name);
    return false;
  }
  // Last first, as automation passes them.
  std::vector<VARIANT> args(given.size());
  for (VARIANT& arg : args) VariantInit(&arg);
  for (size_t i = 0; i < given.size(); ++i) {
    if (VariantFromJson(given[i], &args[given.size() - 1 - i], error)) continue;
    for (VARIANT& arg : args) VariantClear(&arg);
    std::string reason = error->text;
    error->Format("argument %zu of %s: %s", i + 1, name.c_str(), reason.c_str());
    return false;
  }
  VARIANT result;
  VariantInit(&result);
  if (!CallMethod(control.object.get(), member.dispid, name, args.data(),
                  static_cast<uint32_t>(args.size()), &result, error)) {
    return false;
  }
  bool converted = JsonFromVariant(result, value, error);
  VariantClear(&result);
  return converted;
}

bool BridgeSession::Listen(uint32_t handle, Control& control, const std::string& name,
                           ErrorText* error) {
  DISPID event;
  if (!FindEvent(control.object.get(), name, &event, error)) return false;
  auto receiver = [this, handle](DISPID fired, DISPPARAMS* params) {
    SendEvent(handle, fired, params);
  };
  if (!ConnectEvents(control.object.get(), receiver, error)) return false;
  std::vector<std::string>& names = control.listened[event];
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  return true;
}

bool BridgeSession::Show(Control& control, ErrorText* error) {
  if (control.window != nullptr) {
    control.window->SetVisible(true);
    return true;
  }
  ui::PageWindow* window = ui::GetBackend().CreatePage(kDropWindowWidth, kDropWindowHeight);
  if (window == nullptr) {
    error->Set("the control's window cannot be opened");
    return false;
  }
  // SETTITLE window->SetTitle(origin_);
  control.window = window;
  HRESULT hr = control.object->DoVerb(OLEIVERB_INPLACEACTIVATE, window, 0, 0);
  if (FAILED(hr)) {
    error->hr = hr;
    error->Format("the control's window cannot be opened: %s", DescribeHResult(hr).c_str());
    return false;
  }
  return true;
}

void BridgeSession::Release(uint32_t handle) {
  auto it = controls_.find(handle);
  if (it == controls_.end()) return;
  // Out of the table before the release, which may fire events; the
  // control's window goes with it, before the page window it sits in.
  Control control = std::move(it->second);
  controls_.erase(it);
  control.object.reset();
  if (control.window != nullptr) control.window->Close();
}

void BridgeSession::ReleaseAll() {
  while (!controls_.empty()) Release(controls_.begin()->first);
}

void BridgeSession::SendEvent(uint32_t handle, DISPID event, DISPPARAMS* params) {
  auto control = controls_.find(handle);
  if (control == controls_.end()) return;
  auto names = control->second.listened.find(event);
  if (names == control->second.listened.end()) return;
  json args = json::array();
  for (uint32_t i = params->cArgs; i-- > 0;) {
    json arg;
    ErrorText ignored;
    if (!JsonFromVariant(params->rgvarg[i], &arg, &ignored)) arg = nullptr;
    args.push_back(std::move(arg));
  }
  // A copy: a handler's answer cannot change what is sent, but be safe
  // against the table changing under the loop.
  std::vector<std::string> spellings = names->second;
  for (const std::string& name : spellings) {
    Send({{"event", name}, {"ctrl", handle}, {"args", args}});
  }
}

void BridgeSession::Answer(const json& id, json value) {
  Send({{"id", id}, {"ok", true}, {"value", std::move(value)}});
}

void BridgeSession::Fail(const json& id, const ErrorText& error) {
  Send({{"id", id},
        {"ok", false},
        {"code", static_cast<uint32_t>(error.hr)},
        {"message", std::string(error.text)}});
}

void BridgeSession::Send(const json& message) {
  std::string body = BodyForBrowser(message);
  if (!body.empty()) send_(body);
}

std::string BodyForBrowser(const json& message) {
  std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
  if (body.size() <= kMaxMessageBytes) return body;
  if (!message.contains("id")) {
    fprintf(stderr,
            "sendwell-bridge: an event of %zu bytes is more than a browser takes; dropped\n",
            body.size());
    return "";
  }
  ErrorText error;
  error.Format("the answer is %zu bytes, more than a browser takes from a host (%zu)", body.size(),
               kMaxMessageBytes);
  return json{{"id", message["id"]},
              {"ok", false},
              {"code", static_cast<uint32_t>(kTooLarge)},
              {"message", std::string(error.text)}}
      .dump();
}
