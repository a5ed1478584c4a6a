// The COM interfaces this platform offers, reduced to what the control, the
// module and the host use. Objects are reference counted: a pointer handed
// out by QueryInterface or a creation function carries one reference that
// the receiver releases. Everything runs on the thread that created the
// object (apartment threading); no interface here is safe across threads.
#ifndef SENDWELL_PLATFORM_COM_UNKNOWN_H_
#define SENDWELL_PLATFORM_COM_UNKNOWN_H_

#include <cstdint>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/types.h"
#include "platform/com/variant.h"

struct TypeDescription;
struct TypeLibraryDescription;

// {00000000-0000-0000-C000-000000000046} and friends: the published ids.
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IClassFactory;
extern const IID IID_IConnectionPointContainer;
extern const IID IID_IConnectionPoint;
extern const IID IID_IProvideClassInfo;
extern const IID IID_ITypeInfo;
extern const IID IID_ITypeLib;
extern const IID IID_IOleObject;
extern const IID IID_IPersistStreamInit;
extern const IID IID_ICatRegister;
extern const CLSID CLSID_StdComponentCategoriesMgr;
extern const CATID CATID_SafeForScripting;
extern const CATID CATID_SafeForInitializing;

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct ITypeLib;

// Describes one interface or class of a type library.
struct ITypeInfo : IUnknown {
  virtual const TypeDescription& Description() = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** library) = 0;
};

struct ITypeLib : IUnknown {
  virtual const TypeLibraryDescription& Description() = 0;
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
};

constexpr uint16_t DISPATCH_METHOD = 1;
constexpr uint16_t DISPATCH_PROPERTYGET = 2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 4;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;

// Arguments in reverse order, as automation passes them.
struct DISPPARAMS {
  VARIANT* rgvarg;
  DISPID* rgdispidNamedArgs;
  uint32_t cArgs;
  uint32_t cNamedArgs;
};

// Filled by Invoke when it returns DISP_E_EXCEPTION; the caller frees the
// two strings.
struct EXCEPINFO {
  uint16_t wCode;
  BSTR bstrSource;
  BSTR bstrDescription;
  HRESULT scode;
};

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
  virtual HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** info) = 0;
  // Names are matched without regard to case.
  virtual HRESULT GetIDsOfNames(REFIID iid, const OLECHAR* const* names, uint32_t count, LCID lcid,
                                DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* exception, uint32_t* argError) = 0;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

struct IConnectionPoint : IUnknown {
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  // The sink must answer QueryInterface for the connection's interface or
  // for IDispatch; `cookie` identifies the connection for Unadvise.
  virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
  virtual HRESULT Unadvise(uint32_t cookie) = 0;
};

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;
};

struct IProvideClassInfo : IUnknown {
  // The coclass description of the object.
  virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;
};

namespace ui {
class Window;
}

constexpr int32_t OLEIVERB_PRIMARY = 0;
constexpr int32_t OLEIVERB_SHOW = -1;
constexpr int32_t OLEIVERB_INPLACEACTIVATE = -5;
constexpr int32_t OLEIVERB_PROPERTIES = -7;

// What a container needs of an embedded object: verbs (activation creates
// the window in `parent`), its status bits and its user type name.
struct IOleObject : IUnknown {
  virtual HRESULT DoVerb(int32_t verb, ui::Window* parent, int width, int height) = 0;
  virtual HRESULT GetMiscStatus(uint32_t* status) = 0;
  virtual HRESULT GetUserType(std::string* name) = 0;
  // The control window created by activation, or nullptr.
  virtual ui::Window* GetControlWindow() = 0;
};

// Saved state as an opaque byte string instead of a stream.
struct IPersistStreamInit : IUnknown {
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(const std::string& state) = 0;
  virtual HRESULT Save(std::string* state, BOOL clearDirty) = 0;
  virtual HRESULT InitNew() = 0;
};

struct CATEGORYINFO {
  CATID catid;
  LCID lcid;
  OLECHAR szDescription[128];
};

struct ICatRegister : IUnknown {
  virtual HRESULT RegisterCategories(uint32_t count, const CATEGORYINFO* infos) = 0;
  virtual HRESULT RegisterClassImplCategories(REFCLSID clsid, uint32_t count,
                                              const CATID* catids) = 0;
  virtual HRESULT UnRegisterClassImplCategories(REFCLSID clsid, uint32_t count,
                                                const CATID* catids) = 0;
};

// Holds one reference; releases it when it goes.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** receive() {
    reset();
    return &p_;
  }
  void** receive_void() { return reinterpret_cast<void**>(receive()); }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

#endif  // SENDWELL_PLATFORM_COM_UNKNOWN_H_
