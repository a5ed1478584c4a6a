#include "host/event_sink.h"

HRESULT EventSink::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == IID_IDispatch) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

uint32_t EventSink::Release() {
  uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT EventSink::GetTypeInfoCount(uint32_t* count) {
  *count = 0;
  return S_OK;
}

HRESULT EventSink::GetTypeInfo(uint32_t, LCID, ITypeInfo** info) {
  *info = nullptr;
  return E_NOTIMPL;
}

HRESULT EventSink::GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT EventSink::Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS* params, VARIANT* result,
                          EXCEPINFO*, uint32_t*) {
  if (result != nullptr) VariantInit(result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // The receiver may disconnect this sink while it runs; keep it whole.
  AddRef();
  if (receiver_) {
    Receiver receiver = receiver_;
    receiver(id, params != nullptr ? params : &none);
  }
  Release();
  return S_OK;
}
