#include "host/control_calls.h"

#include "host/hresult_text.h"

namespace {

// What a page may give a property of `type`, for a failed conversion.
std::string ValueTheTypeTakes(VARTYPE type) {
  switch (type) {
    case VT_I4:
      return "a long: a whole number from -2147483648 to 2147483647";
    case VT_BSTR:
      return "a BSTR: a string, or a number or boolean to turn into one";
    case VT_BOOL:
      return "a VARIANT_BOOL: true or false (or a number, 0 for false)";
    default:
      return "";
  }
}

void DescribeInvokeFailure(const std::string& what, HRESULT hr, const std::string& exception,
                           ErrorText* error) {
  error->hr = hr;
  if (hr == DISP_E_EXCEPTION && !exception.empty()) {
    error->Format("%s: %s: %s", what.c_str(), DescribeHResult(hr).c_str(), exception.c_str());
  } else {
    error->Format("%s: %s", what.c_str(), DescribeHResult(hr).c_str());
  }
}

}  // namespace

std::string ControlName(ScriptedControl* control) {
  return control->progid().empty() ? std::string("the object") : control->progid();
}

bool CreateControl(std::string_view progid, std::unique_ptr<ScriptedControl>* control,
                   ErrorText* error) {
  std::string text(progid);
  HRESULT hr = ScriptedControl::Create(text, control);
  if (SUCCEEDED(hr)) return true;
  error->hr = hr;
  if (hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG) {
    error->Format(
        "cannot create '%s': %s; no registered module makes it: run "
        "sendwell-host --register PATH/SendwellNewGUI.OCX first",
        text.c_str(), DescribeHResult(hr).c_str());
  } else {
    error->Format("cannot create '%s': %s", text.c_str(), DescribeHResult(hr).c_str());
  }
  return false;
}

ScriptedControl* LiveControl(ScriptedControl* control, ErrorText* error) {
  if (control != nullptr && control->dispatch() != nullptr) return control;
  error->hr = E_UNEXPECTED;
  error->Set("the control has been released");
  return nullptr;
}

Lookup LookUpMember(ScriptedControl* control, std::string_view name, MemberInfo* member,
                    ErrorText* error) {
  if (LiveControl(control, error) == nullptr) return Lookup::kFailed;
  std::string text(name);
  HRESULT hr = control->FindMember(text, member);
  if (SUCCEEDED(hr)) return Lookup::kFound;
  error->hr = hr;
  if (hr == DISP_E_UNKNOWNNAME) {
    error->Format("'%s' is not a property or method of %s: %s", text.c_str(),
                  ControlName(control).c_str(), DescribeHResult(hr).c_str());
    return Lookup::kUnknown;
  }
  error->Format("%s: cannot look up '%s': %s", ControlName(control).c_str(), text.c_str(),
                DescribeHResult(hr).c_str());
  return Lookup::kFailed;
}

bool GetProperty(ScriptedControl* control, DISPID dispid, std::string_view name, VARIANT* value,
                 ErrorText* error) {
  if (LiveControl(control, error) == nullptr) return false;
  std::string exception;
  HRESULT hr = control->GetProperty(dispid, value, &exception);
  if (SUCCEEDED(hr)) return true;
  VariantClear(value);
  DescribeInvokeFailure("reading " + std::string(name), hr, exception, error);
  return false;
}

void AddTheTypeTaken(ScriptedControl* control, DISPID dispid, std::string_view name,
                     ErrorText* error) {
  std::string takes = control ? ValueTheTypeTakes(control->PropertyType(dispid)) : "";
  if (takes.empty()) return;
  std::string reason = error->text;
  error->Format("%s; %s takes %s", reason.c_str(), std::string(name).c_str(), takes.c_str());
}

bool PutProperty(ScriptedControl* control, DISPID dispid, std::string_view name, VARIANT* value,
                 ErrorText* error) {
  if (LiveControl(control, error) == nullptr) {
    VariantClear(value);
    return false;
  }
  std::string exception;
  HRESULT hr = control->PutProperty(dispid, value, &exception);
  VariantClear(value);
  if (SUCCEEDED(hr)) return true;
  DescribeInvokeFailure("setting " + std::string(name), hr, exception, error);
  if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW) {
    AddTheTypeTaken(control, dispid, name, error);
  }
  return false;
}

bool CallMethod(ScriptedControl* control, DISPID dispid, std::string_view name, VARIANT* args,
                uint32_t count, VARIANT* result, ErrorText* error) {
  std::string exception;
  uint32_t argError = UINT32_MAX;
  bool live = LiveControl(control, error) != nullptr;
  HRESULT hr =
      live ? control->CallMethod(dispid, args, count, result, &exception, &argError) : S_OK;
  for (uint32_t i = 0; i < count; ++i) VariantClear(&args[i]);
  if (!live) return false;
  if (SUCCEEDED(hr)) return true;
  VariantClear(result);
  std::string what(name);
  // argError counts from the last argument, as rgvarg does.
  if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW) && argError < count) {
    what = "argument " + std::to_string(count - argError) + " of " + what;
  }
  DescribeInvokeFailure(what, hr, exception, error);
  return false;
}

bool FindEvent(ScriptedControl* control, std::string_view name, DISPID* dispid, ErrorText* error) {
  if (LiveControl(control, error) == nullptr) return false;
  std::string text(name);
  HRESULT hr = control->FindEvent(text, dispid);
  if (SUCCEEDED(hr)) return true;
  error->hr = hr;
  if (hr == DISP_E_UNKNOWNNAME) {
    error->Format("'%s' is not an event of %s: %s", text.c_str(), ControlName(control).c_str(),
                  DescribeHResult(hr).c_str());
  } else {
    error->Format("%s has no events to attach '%s' to: %s", ControlName(control).c_str(),
                  text.c_str(), DescribeHResult(hr).c_str());
  }
  return false;
}

bool ConnectEvents(ScriptedControl* control, EventSink::Receiver receiver, ErrorText* error) {
  if (LiveControl(control, error) == nullptr) return false;
  auto* sink = new EventSink(std::move(receiver));
  HRESULT hr = control->ConnectEvents(sink);
  sink->Release();
  if (SUCCEEDED(hr)) return true;
  error->hr = hr;
  error->Format("cannot connect to the events of %s: %s", ControlName(control).c_str(),
                DescribeHResult(hr).c_str());
  return false;
}
