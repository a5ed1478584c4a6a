#include "host/scripted_control.h"

#include <cstdint>

#include "host/event_sink.h"
#include "platform/com/class_objects.h"
#include "platform/com/type_library.h"

HRESULT ScriptedControl::Create(const std::string& progid,
                                std::unique_ptr<ScriptedControl>* control) {
  CLSID clsid;
  if (HRESULT hr = CLSIDFromProgID(progid, &clsid); FAILED(hr)) return hr;
  IDispatch* dispatch = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&dispatch));
  if (FAILED(hr)) return hr;
  *control = std::make_unique<ScriptedControl>(dispatch, progid);
  // CoCreateInstance has loaded the module, so its resources are announced.
  std::string path;
  if (InprocServerPath(clsid, &path))
    (*control)->moduleResources_ = FindModuleResourcesByPath(path);
  return S_OK;
}

ScriptedControl::ScriptedControl(IDispatch* dispatch, std::string progid)
    : progid_(std::move(progid)) {
  *dispatch_.receive() = dispatch;
  // An object without type information still answers by name; its members
  // are then all taken for properties.
  uint32_t count = 0;
  if (SUCCEEDED(dispatch->GetTypeInfoCount(&count)) && count > 0) {
    dispatch->GetTypeInfo(0, LOCALE_NEUTRAL, typeInfo_.receive());
  }
}

ScriptedControl::~ScriptedControl() { Release(); }

std::string ScriptedControl::DisplayName() const {
  return "[object " + (progid_.empty() ? std::string("ActiveXObject") : progid_) + "]";
}

HRESULT ScriptedControl::FindMember(std::string_view name, MemberInfo* member) {
  if (!dispatch_) return E_UNEXPECTED;
  std::u16string wide = Utf16FromUtf8(name);
  const OLECHAR* names[] = {wide.c_str()};
  DISPID dispid = DISPID_UNKNOWN;
  HRESULT hr = dispatch_->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_NEUTRAL, &dispid);
  if (FAILED(hr)) return hr;
  member->dispid = dispid;
  member->isMethod = false;
  if (typeInfo_) {
    const MemberDescription* description = typeInfo_->Description().FindMember(dispid);
    member->isMethod =
        description != nullptr && description->kind == MemberDescription::Kind::kMethod;
  }
  return S_OK;
}

VARTYPE ScriptedControl::PropertyType(DISPID dispid) const {
  if (!typeInfo_) return VT_EMPTY;
  const MemberDescription* description = typeInfo_->Description().FindMember(dispid);
  return description != nullptr && description->kind == MemberDescription::Kind::kProperty
             ? description->type
             : static_cast<VARTYPE>(VT_EMPTY);
}

HRESULT ScriptedControl::Invoke(DISPID dispid, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                                std::string* exception, uint32_t* argError) {
  if (!dispatch_) return E_UNEXPECTED;
  EXCEPINFO info{0, nullptr, nullptr, S_OK};
  uint32_t badArgument = UINT32_MAX;
  HRESULT hr = dispatch_->Invoke(dispid, GUID_NULL, LOCALE_NEUTRAL, flags, params, result, &info,
                                 &badArgument);
  if (argError != nullptr) *argError = badArgument;
  if (hr == DISP_E_EXCEPTION && exception != nullptr)
    *exception = Utf8FromBstr(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  return hr;
}

HRESULT ScriptedControl::GetProperty(DISPID dispid, VARIANT* value, std::string* exception) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return Invoke(dispid, DISPATCH_PROPERTYGET, &none, value, exception);
}

HRESULT ScriptedControl::PutProperty(DISPID dispid, VARIANT* value, std::string* exception) {
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{value, &named, 1, 1};
  return Invoke(dispid, DISPATCH_PROPERTYPUT, &params, nullptr, exception);
}

HRESULT ScriptedControl::CallMethod(DISPID dispid, VARIANT* args, uint32_t count, VARIANT* result,
                                    std::string* exception, uint32_t* argError) {
  DISPPARAMS params{args, nullptr, count, 0};
  return Invoke(dispid, DISPATCH_METHOD, &params, result, exception, argError);
}

HRESULT ScriptedControl::FindSourceInterface(IID* iid, ComPtr<ITypeInfo>* events) {
  if (!dispatch_) return E_UNEXPECTED;
  ComPtr<IProvideClassInfo> provider;
  HRESULT hr = dispatch_->QueryInterface(IID_IProvideClassInfo, provider.receive_void());
  if (FAILED(hr)) return hr;
  ComPtr<ITypeInfo> coclass;
  if (hr = provider->GetClassInfo(coclass.receive()); FAILED(hr)) return hr;
  // The default source interface, or else the first one.
  const TypeDescription::Implemented* source = nullptr;
  for (const auto& implemented : coclass->Description().implemented) {
    if (!implemented.isSource) continue;
    if (source == nullptr || (implemented.isDefault && !source->isDefault)) source = &implemented;
  }
  if (source == nullptr) return CONNECT_E_NOCONNECTION;
  ComPtr<ITypeLib> library;
  if (hr = coclass->GetContainingTypeLib(library.receive()); FAILED(hr)) return hr;
  if (hr = library->GetTypeInfoOfGuid(source->iid, events->receive()); FAILED(hr)) return hr;
  *iid = source->iid;
  return S_OK;
}

HRESULT ScriptedControl::FindEvent(std::string_view name, DISPID* dispid) {
  IID iid;
  ComPtr<ITypeInfo> events;
  if (HRESULT hr = FindSourceInterface(&iid, &events); FAILED(hr)) return hr;
  const MemberDescription* event = events->Description().FindMember(name);
  if (event == nullptr) return DISP_E_UNKNOWNNAME;
  *dispid = event->dispid;
  return S_OK;
}

HRESULT ScriptedControl::ConnectEvents(EventSink* sink) {
  if (sink_ != nullptr) return S_OK;
  IID iid;
  ComPtr<ITypeInfo> events;
  if (HRESULT hr = FindSourceInterface(&iid, &events); FAILED(hr)) return hr;
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = dispatch_->QueryInterface(IID_IConnectionPointContainer, container.receive_void());
  if (FAILED(hr)) return hr;
  ComPtr<IConnectionPoint> point;
  if (hr = container->FindConnectionPoint(iid, point.receive()); FAILED(hr)) return hr;
  uint32_t cookie = 0;
  if (hr = point->Advise(sink, &cookie); FAILED(hr)) return hr;
  *eventPoint_.receive() = point.get();
  point->AddRef();
  sink->AddRef();
  sink_ = sink;
  cookie_ = cookie;
  return S_OK;
}

ui::ControlWindow* ScriptedControl::window() {
  if (!dispatch_) return nullptr;
  ComPtr<IOleObject> object;
  if (FAILED(dispatch_->QueryInterface(IID_IOleObject, object.receive_void()))) return nullptr;
  ui::Window* window = object->GetControlWindow();
  if (window == nullptr || window->kind() != ui::WindowKind::kControl) return nullptr;
  return static_cast<ui::ControlWindow*>(window);
}

HRESULT ScriptedControl::DoVerb(int32_t verb, ui::Window* parent, int width, int height) {
  if (!dispatch_) return E_UNEXPECTED;
  ComPtr<IOleObject> object;
  HRESULT hr = dispatch_->QueryInterface(IID_IOleObject, object.receive_void());
  if (FAILED(hr)) return hr;
  return object->DoVerb(verb, parent, width, height);
}

void ScriptedControl::Release() {
  if (sink_ != nullptr) {
    sink_->Disconnect();
    if (eventPoint_) eventPoint_->Unadvise(cookie_);
    eventPoint_.reset();
    sink_->Release();
    sink_ = nullptr;
  }
  typeInfo_.reset();
  dispatch_.reset();
}
