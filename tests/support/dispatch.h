// Automation calls for tests, as a container makes them: by name, through
// GetIDsOfNames and Invoke.
#ifndef SENDWELL_TESTS_SUPPORT_DISPATCH_H_
#define SENDWELL_TESTS_SUPPORT_DISPATCH_H_

#include <string>
#include <vector>

#include "platform/com/unknown.h"

namespace testing_support {

// An owned VARIANT.
struct Value {
  VARIANT v;
  Value() { VariantInit(&v); }
  explicit Value(VARIANT from) : v(from) {}
  ~Value() { VariantClear(&v); }
  Value(const Value& other) {
    VariantInit(&v);
    VariantCopy(&v, &other.v);
  }
  Value& operator=(const Value& other) {
    VariantCopy(&v, &other.v);
    return *this;
  }
  std::string text() const { return v.vt == VT_BSTR ? Utf8FromBstr(v.bstrVal) : ""; }
};

HRESULT DispIdOf(IDispatch* object, const std::string& name, DISPID* id);
HRESULT GetProperty(IDispatch* object, const std::string& name, Value* result);
HRESULT PutProperty(IDispatch* object, const std::string& name, const Value& value);
// `args` in declaration order.
HRESULT CallMethod(IDispatch* object, const std::string& name, std::vector<Value> args,
                   Value* result = nullptr);

}  // namespace testing_support

#endif  // SENDWELL_TESTS_SUPPORT_DISPATCH_H_
