// EventRecorder: an event sink for tests. It counts the events a source
// fires, keeps the last one's DISPID and runs `onEvent` after each (which
// may fire again, or unadvise). It lives where the test puts it: AddRef and
// Release count nothing, so it must outlive its connections. Header-only.
#ifndef SENDWELL_TESTS_SUPPORT_EVENT_RECORDER_H_
#define SENDWELL_TESTS_SUPPORT_EVENT_RECORDER_H_

#include <functional>

#include "platform/com/unknown.h"

namespace testing_support {

class EventRecorder : public IDispatch {
 public:
  int received = 0;
  DISPID last = 0;
  std::function<void()> onEvent;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    *object = iid == IID_IUnknown || iid == IID_IDispatch ? static_cast<IDispatch*>(this) : nullptr;
    return *object != nullptr ? S_OK : E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT GetTypeInfoCount(uint32_t* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                 uint32_t*) override {
    ++received;
    last = id;
    if (onEvent) onEvent();
    return S_OK;
  }
};

}  // namespace testing_support

#endif  // SENDWELL_TESTS_SUPPORT_EVENT_RECORDER_H_
