// ScriptedControl: the host's side of one automation object a page script
// holds, usually a control made with `new ActiveXObject(progid)`.
//
// It keeps the object's IDispatch, the type information that tells a
// property from a method, and the connection that brings the object's
// events to the script. The ScriptHost owns every ScriptedControl; the
// script's wrapper object keeps it alive and lets it go when the wrapper is
// collected or the run ends. Release() gives up every reference to the
// object (disconnecting the events first); afterwards every call fails with
// E_UNEXPECTED. UI thread only.
#ifndef SENDWELL_HOST_SCRIPTED_CONTROL_H_
#define SENDWELL_HOST_SCRIPTED_CONTROL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/module_loader.h"
#include "platform/com/unknown.h"
#include "platform/ui/window.h"

class EventSink;

struct MemberInfo {
  DISPID dispid = DISPID_UNKNOWN;
  // Without type information every member is taken for a property.
  bool isMethod = false;
};

class ScriptedControl {
 public:
  // CLSIDFromProgID, then CoCreateInstance for IDispatch.
  static HRESULT Create(const std::string& progid, std::unique_ptr<ScriptedControl>* control);
  // Adopts one reference on `dispatch`.
  ScriptedControl(IDispatch* dispatch, std::string progid);
  ~ScriptedControl();
  ScriptedControl(const ScriptedControl&) = delete;
  ScriptedControl& operator=(const ScriptedControl&) = delete;

  // The ProgID it was made from; "" for an object a method returned.
  const std::string& progid() const { return progid_; }
  // How the script sees it: "[object SENDWELL.SendwellCtrl.2]".
  std::string DisplayName() const;
  IDispatch* dispatch() const { return dispatch_.get(); }
  // The resources of the module that made the object, when Create found
  // them; they stay valid while the object lives.
  const ModuleResources* moduleResources() const { return moduleResources_; }

  // Looks the name up without regard to case; DISP_E_UNKNOWNNAME when the
  // object has no such member.
  HRESULT FindMember(std::string_view name, MemberInfo* member);
  HRESULT GetProperty(DISPID dispid, VARIANT* value, std::string* exception);
  HRESULT PutProperty(DISPID dispid, VARIANT* value, std::string* exception);
  // The type the property takes, from the type information; VT_EMPTY when
  // there is none.
  VARTYPE PropertyType(DISPID dispid) const;
  // `args` last first, as automation passes them; `result` owned by the
  // caller. `exception` receives the description of a DISP_E_EXCEPTION,
  // `argError` the index in `args` of an argument that did not convert.
  HRESULT CallMethod(DISPID dispid, VARIANT* args, uint32_t count, VARIANT* result,
                     std::string* exception, uint32_t* argError);

  // The event called `name` (without regard to case) of the object's
  // source interface; DISP_E_UNKNOWNNAME when there is none.
  HRESULT FindEvent(std::string_view name, DISPID* dispid);
  // Advises `sink` on the source interface's connection point, once; later
  // calls keep the first sink. The control holds a reference to the sink
  // until Release().
  HRESULT ConnectEvents(EventSink* sink);

  // The window that in-place activation created, or nullptr.
  ui::ControlWindow* window();
  HRESULT DoVerb(int32_t verb, ui::Window* parent, int width, int height);

  void Release();

  // The script engine's object that stands for this control, for the
  // bindings; opaque here.
  void* wrapper() const { return wrapper_; }
  void set_wrapper(void* wrapper) { wrapper_ = wrapper; }

 private:
  HRESULT FindSourceInterface(IID* iid, ComPtr<ITypeInfo>* events);
  HRESULT Invoke(DISPID dispid, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 std::string* exception, uint32_t* argError = nullptr);

  ComPtr<IDispatch> dispatch_;
  ComPtr<ITypeInfo> typeInfo_;
  std::string progid_;
  ComPtr<IConnectionPoint> eventPoint_;
  EventSink* sink_ = nullptr;
  uint32_t cookie_ = 0;
  void* wrapper_ = nullptr;
  const ModuleResources* moduleResources_ = nullptr;
};

#endif  // SENDWELL_HOST_SCRIPTED_CONTROL_H_
