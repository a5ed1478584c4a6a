/*
 * Makes Automation calls by name, the way a container does: each call looks up the DISPID through
 * GetIDsOfNames, then calls Invoke with the flag for a property get, a property put or a method.
 * GetProperty and CallMethod clear the result VARIANT before Invoke writes it. Each function
 * returns the first failing HRESULT.
 */
#include "tests/support/dispatch.h"

namespace testing_support {

HRESULT DispIdOf(IDispatch* object, const std::string& name, DISPID* id) {
  std::u16string wide = Utf16FromUtf8(name);
  const OLECHAR* names[] = {wide.c_str()};
  return object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_NEUTRAL, id);
}

HRESULT GetProperty(IDispatch* object, const std::string& name, Value* result) {
  DISPID id;
  if (HRESULT hr = DispIdOf(object, name, &id); FAILED(hr)) return hr;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VariantClear(&result->v);
  return object->Invoke(id, GUID_NULL, LOCALE_NEUTRAL, DISPATCH_PROPERTYGET, &none, &result->v,
                        nullptr, nullptr);
}

HRESULT PutProperty(IDispatch* object, const std::string& name, const Value& value) {
  DISPID id;
  if (HRESULT hr = DispIdOf(object, name, &id); FAILED(hr)) return hr;
  // This is a bitwise copy of the VARIANT struct, so value still owns any string or interface it
  // refers to, and nothing here frees it.
  VARIANT arg = value.v;
  DISPID named = DISPID_PROPERTYPUT;
  // Automation requires a property put to name its single argument DISPID_PROPERTYPUT.
  DISPPARAMS params{&arg, &named, 1, 1};
  return object->Invoke(id, GUID_NULL, LOCALE_NEUTRAL, DISPATCH_PROPERTYPUT, &params, nullptr,
                        nullptr, nullptr);
}

HRESULT CallMethod(IDispatch* object, const std::string& name, std::vector<Value> args,
                   Value* result) {
  DISPID id;
  if (HRESULT hr = DispIdOf(object, name, &id); FAILED(hr)) return hr;
  std::vector<VARIANT> reversed;
  // Invoke takes arguments last first, so arguments given as (a, b, c) are passed as c, b, a.
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->v);
  DISPPARAMS params{reversed.data(), nullptr, static_cast<uint32_t>(reversed.size()), 0};
  Value ignored;
  // With no result requested, the return value lands in a local Value whose destructor frees it.
  Value* out = result ? result : &ignored;
  VariantClear(&out->v);
  EXCEPINFO exception{};
  HRESULT hr = object->Invoke(id, GUID_NULL, LOCALE_NEUTRAL, DISPATCH_METHOD, &params, &out->v,
                              &exception, nullptr);
  // Frees the strings Invoke may have filled in. The exception details are dropped, and only the
  // HRESULT reaches the caller.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  return hr;
}

}  // namespace testing_support
