// COleControl: the framework base of an ActiveX control.
//
// A derived control describes its automation interface as data: a dispatch
// map (properties held in members, with an optional notification after each
// write, and methods) and an event map. The base answers IDispatch from the
// dispatch map (names without regard to case; arguments converted as
// automation does), fires events to the sinks advised on its connection
// point, creates its window when activated, runs the properties verb, and
// saves and loads its persistent state through DoPropExchange.
//
// Reference counted; created with one reference by its class factory. The
// window is destroyed when the last reference goes. UI thread only.
#ifndef SENDWELL_PLATFORM_FRAMEWORK_OLE_CONTROL_H_
#define SENDWELL_PLATFORM_FRAMEWORK_OLE_CONTROL_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/com/type_library.h"
#include "platform/com/unknown.h"
#include "platform/framework/prop_exchange.h"
#include "platform/shell/drop_files.h"
#include "platform/ui/window.h"

class COleControl;

struct DispatchEntry {
  const char* name;
  DISPID dispid;
  MemberDescription::Kind kind;
  VARTYPE type;  // property type or method result (VT_EMPTY: none)
  std::vector<ParamDescription> params;
  // Properties: read the member into `out`; write `in` (already of `type`).
  std::function<HRESULT(COleControl*, VARIANT* out)> get;
  std::function<HRESULT(COleControl*, const VARIANT& in)> set;
  // Runs after each write; null for a property without notification.
  std::function<void(COleControl*)> notify;
  // Methods: arguments in declaration order, already of their types.
  std::function<HRESULT(COleControl*, VARIANT* args, VARIANT* result)> call;
};
using DispatchMap = std::vector<DispatchEntry>;

struct EventEntry {
  const char* name;
  DISPID dispid;
  std::vector<ParamDescription> params;
};
using EventMap = std::vector<EventEntry>;

// Member descriptions for a type library, from the maps.
std::vector<MemberDescription> DescribeDispatchMap(const DispatchMap& map);
std::vector<MemberDescription> DescribeEventMap(const EventMap& map);

// Dispatch-map entries over members of control class T.
template <class T>
DispatchEntry DispStringProperty(const char* name, DISPID id, std::string T::*member,
                                 void (T::*notify)() = nullptr) {
  return {name,
          id,
          MemberDescription::Kind::kProperty,
          VT_BSTR,
          {},
          [member](COleControl* c, VARIANT* out) {
            *out = MakeBstr(static_cast<T*>(c)->*member);
            return out->bstrVal ? S_OK : E_OUTOFMEMORY;
          },
          [member](COleControl* c, const VARIANT& in) {
            static_cast<T*>(c)->*member = Utf8FromBstr(in.bstrVal);
            return S_OK;
          },
          notify ? std::function<void(COleControl*)>(
                       [notify](COleControl* c) { (static_cast<T*>(c)->*notify)(); })
                 : nullptr,
          nullptr};
}

// VT_I4 or VT_BOOL members held as 32-bit integers (a BOOL holds 1 or 0).
template <class T>
DispatchEntry DispInt32Property(const char* name, DISPID id, VARTYPE type, int32_t T::*member,
                                void (T::*notify)() = nullptr) {
  return {name,
          id,
          MemberDescription::Kind::kProperty,
          type,
          {},
          [member, type](COleControl* c, VARIANT* out) {
            int32_t value = static_cast<T*>(c)->*member;
            *out = type == VT_BOOL ? MakeBool(value != 0) : MakeI4(value);
            return S_OK;
          },
          [member, type](COleControl* c, const VARIANT& in) {
            static_cast<T*>(c)->*member = type == VT_BOOL ? (in.boolVal ? 1 : 0) : in.lVal;
            return S_OK;
          },
          notify ? std::function<void(COleControl*)>(
                       [notify](COleControl* c) { (static_cast<T*>(c)->*notify)(); })
                 : nullptr,
          nullptr};
}

template <class T>
DispatchEntry DispMethod(const char* name, DISPID id, VARTYPE result,
                         std::vector<ParamDescription> params,
                         std::function<HRESULT(T&, VARIANT* args, VARIANT* result)> call) {
  return {name,
          id,
          MemberDescription::Kind::kMethod,
          result,
          std::move(params),
          nullptr,
          nullptr,
          nullptr,
          [call](COleControl* c, VARIANT* args, VARIANT* out) {
            return call(*static_cast<T*>(c), args, out);
          }};
}

class COleDropTarget {
 public:
  // Accepts no OLE data; files arrive through the shell's drop list.
  BOOL Register(ui::ControlWindow* window);
  void Revoke();

 private:
  ui::ControlWindow* window_ = nullptr;
};

class COleControl : public IDispatch,
                    public IConnectionPointContainer,
                    public IProvideClassInfo,
                    public IOleObject,
                    public IPersistStreamInit,
                    public ui::ControlWindowEvents {
 public:
  COleControl();
  COleControl(const COleControl&) = delete;
  COleControl& operator=(const COleControl&) = delete;

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  // IDispatch
  HRESULT GetTypeInfoCount(uint32_t* count) override;
  HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, const OLECHAR* const* names, uint32_t count, LCID lcid,
                        DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, uint32_t* argError) override;
  // IConnectionPointContainer
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;
  // IProvideClassInfo
  HRESULT GetClassInfo(ITypeInfo** info) override;
  // IOleObject
  HRESULT DoVerb(int32_t verb, ui::Window* parent, int width, int height) override;
  HRESULT GetMiscStatus(uint32_t* status) override;
  HRESULT GetUserType(std::string* name) override;
  ui::Window* GetControlWindow() override { return m_window; }
  // IPersistStreamInit
  HRESULT IsDirty() override;
  HRESULT Load(const std::string& state) override;
  HRESULT Save(std::string* state, BOOL clearDirty) override;
  HRESULT InitNew() override;

  BOOL IsModified() const { return m_bModified; }
  void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
  ui::ControlWindow* window() const { return m_window; }

 protected:
  ~COleControl() override;

  // What the derived control supplies.
  virtual const DispatchMap& GetDispatchMap() const = 0;
  virtual const EventMap& GetEventMap() const = 0;
  virtual CLSID GetClassID() const = 0;
  // The registered type library, for `lcid`.
  virtual HRESULT GetTypeLib(LCID lcid, ITypeLib** library) = 0;
  virtual uint32_t GetOleMiscStatus() const = 0;
  virtual int GetUserTypeNameID() const = 0;
  virtual std::vector<CLSID> GetPropPageIDs() const = 0;

  virtual void DoPropExchange(CPropExchange* pPX);
  virtual void OnResetState();
  // Paints the control into `dc`, whose size is the window's.
  virtual void OnDraw(ui::Bitmap& dc, const ui::Rect& bounds, const ui::Rect& invalid);
  // After the window exists; -1 fails the activation.
  virtual int OnCreate();
  virtual void OnLButtonUp(int x, int y);
  virtual void OnMouseMove(int x, int y);
  // Owns `drop` and releases it with DragFinish.
  virtual void OnDropFiles(HDROP drop);
  // Paints the background before OnDraw; the base paints nothing.
  virtual BOOL OnEraseBkgnd(ui::Bitmap& dc);
  // The properties verb: the control's pages in a property frame.
  virtual void OnProperties();

  // The ids of the primary dispatch interface and of the event interface.
  void InitializeIIDs(const IID* primary, const IID* events);
  void InvalidateControl();
  void FireEvent(DISPID id);
  BOOL ExchangeVersion(CPropExchange* pPX, uint32_t version, BOOL convert = TRUE);
  [[noreturn]] void ThrowError(HRESULT code, const std::string& description);

 private:
  class EventPoint;
  const DispatchEntry* FindEntry(DISPID id) const;
  HRESULT InvokeEntry(const DispatchEntry& entry, uint16_t flags, DISPPARAMS* params,
                      VARIANT* result, uint32_t* argError);

  // ControlWindowEvents
  void OnWindowPaint(ui::Bitmap& canvas) override;
  void OnWindowLButtonUp(int x, int y) override { OnLButtonUp(x, y); }
  void OnWindowMouseMove(int x, int y) override { OnMouseMove(x, y); }
  void OnWindowDropFiles(const std::vector<std::string>& paths) override {
    OnDropFiles(new DropList{paths});
  }
  void OnWindowDestroy() override { m_window = nullptr; }

  uint32_t m_refs = 1;
  BOOL m_bModified = FALSE;
  IID m_primaryIID = GUID_NULL;
  IID m_eventIID = GUID_NULL;
  ui::ControlWindow* m_window = nullptr;
  int m_cx = 100;
  int m_cy = 50;
  EventPoint* m_eventPoint;
};

#endif  // SENDWELL_PLATFORM_FRAMEWORK_OLE_CONTROL_H_
