/*
 * Implements the base ActiveX control. IDispatch calls are answered by searching the derived
 * class's dispatch map, converting arguments to the declared types, and running the entry's get,
 * set, notify or call functions. A private EventPoint keeps the advised sinks and shares the
 * control's reference count. The activation verbs create the window once through the UI backend,
 * which then calls back into OnWindowPaint and the mouse and drop handlers. Persistence runs
 * DoPropExchange in loading or saving mode and tracks the modified flag. A CException thrown from
 * a member becomes DISP_E_EXCEPTION carrying its text.
 */
#include "platform/framework/ole_control.h"

#include <strings.h>

#include <algorithm>

#include "platform/framework/exception.h"
#include "platform/framework/ole_control_module.h"
#include "platform/framework/ole_property_page.h"
#include "platform/ui/backend.h"

std::vector<MemberDescription> DescribeDispatchMap(const DispatchMap& map) {
  std::vector<MemberDescription> members;
  for (const auto& e : map) members.push_back({e.dispid, e.name, e.kind, e.type, e.params, ""});
  return members;
}

// Events are described as methods with no result type.
std::vector<MemberDescription> DescribeEventMap(const EventMap& map) {
  std::vector<MemberDescription> members;
  for (const auto& e : map) {
    members.push_back({e.dispid, e.name, MemberDescription::Kind::kMethod, VT_EMPTY, e.params, ""});
  }
  return members;
}

// Only remembers the window, and succeeds exactly when one is given.
BOOL COleDropTarget::Register(ui::ControlWindow* window) {
  window_ = window;
  return window != nullptr;
}

void COleDropTarget::Revoke() { window_ = nullptr; }

// The control's one connection point, for its event interface. Its
// reference count is the control's.
class COleControl::EventPoint final : public IConnectionPoint {
 public:
  // The owner pointer takes no reference, because the control owns and deletes this object.
  explicit EventPoint(COleControl* owner) : owner_(owner) {}
  // Drops the reference kept for each sink that was never unadvised.
  ~EventPoint() {
    for (auto& [cookie, sink] : sinks_) sink->Release();
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
      *object = static_cast<IConnectionPoint*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return owner_->AddRef(); }
  uint32_t Release() override { return owner_->Release(); }

  HRESULT GetConnectionInterface(IID* iid) override {
    *iid = owner_->m_eventIID;
    return S_OK;
  }
  // The sink is asked for the event interface first, and for plain IDispatch only if that fails.
  // The reference this query adds is kept until Unadvise or destruction. Cookies count up from 1
  // and are not reused.
  HRESULT Advise(IUnknown* sink, uint32_t* cookie) override {
    if (sink == nullptr || cookie == nullptr) return E_POINTER;
    IDispatch* dispatch = nullptr;
    if (FAILED(sink->QueryInterface(owner_->m_eventIID, reinterpret_cast<void**>(&dispatch))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
      return CONNECT_E_CANNOTCONNECT;
    }
    *cookie = nextCookie_++;
    sinks_.emplace_back(*cookie, dispatch);
    return S_OK;
  }
  HRESULT Unadvise(uint32_t cookie) override {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->first == cookie) {
        IDispatch* sink = it->second;
        sinks_.erase(it);
        sink->Release();
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }

  // Works on a copy that holds its own reference to each sink. A sink removed during the event is
  // still called this time, and one added during it is not.
  void Fire(DISPID id) {
    // A handler may unadvise or advise while the event runs.
    std::vector<IDispatch*> sinks;
    for (auto& [cookie, sink] : sinks_) {
      sink->AddRef();
      sinks.push_back(sink);
    }
    for (IDispatch* sink : sinks) {
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      // Each sink is invoked as a method with no arguments, and its result and errors are ignored.
      sink->Invoke(id, GUID_NULL, LOCALE_NEUTRAL, DISPATCH_METHOD, &none, nullptr, nullptr,
                   nullptr);
      sink->Release();
    }
  }

 private:
  COleControl* owner_;
  uint32_t nextCookie_ = 1;
  std::vector<std::pair<uint32_t, IDispatch*>> sinks_;
};

// Each live control counts toward the module's lock count, so AfxDllCanUnloadNow answers S_FALSE
// until the control is destroyed.
COleControl::COleControl() : m_eventPoint(new EventPoint(this)) { AfxOleLockApp(); }

COleControl::~COleControl() {
  delete m_eventPoint;
  AfxOleUnlockApp();
}

HRESULT COleControl::QueryInterface(REFIID iid, void** object) {
  // The primary IID is matched only once InitializeIIDs has set it, so a query for GUID_NULL never
  // succeeds. Every interface handed out adds one to the one shared count.
  if (iid == IID_IUnknown || iid == IID_IDispatch ||
      (iid == m_primaryIID && !(m_primaryIID == GUID_NULL))) {
    *object = static_cast<IDispatch*>(this);
  } else if (iid == IID_IConnectionPointContainer) {
    *object = static_cast<IConnectionPointContainer*>(this);
  } else if (iid == IID_IProvideClassInfo) {
    *object = static_cast<IProvideClassInfo*>(this);
  } else if (iid == IID_IOleObject) {
    *object = static_cast<IOleObject*>(this);
  } else if (iid == IID_IPersistStreamInit) {
    *object = static_cast<IPersistStreamInit*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

uint32_t COleControl::AddRef() { return ++m_refs; }

uint32_t COleControl::Release() {
  uint32_t left = --m_refs;
  if (left == 0) {
    // The window is destroyed before the object, because the backend window was created with this
    // control as its event handler.
    if (m_window) ui::GetBackend().DestroyControlWindow(m_window);
    delete this;
  }
  return left;
}

HRESULT COleControl::GetTypeInfoCount(uint32_t* count) {
  *count = 1;
  return S_OK;
}

HRESULT COleControl::GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** info) {
  *info = nullptr;
  // Only index 0 exists: the primary interface's description, looked up in the type library.
  if (index != 0) return DISP_E_BADINDEX;
  ComPtr<ITypeLib> library;
  if (HRESULT hr = GetTypeLib(lcid, library.receive()); FAILED(hr)) return hr;
  return library->GetTypeInfoOfGuid(m_primaryIID, info);
}

// Matching ignores case, and if two entries share a name the later one wins. Each named parameter
// gets its position in the entry's list: for a method with parameters to and body, the names Send
// and BODY give the method's dispid and 1. An unknown parameter keeps DISPID_UNKNOWN and makes the
// result DISP_E_UNKNOWNNAME, though the other ids are still filled.
HRESULT COleControl::GetIDsOfNames(REFIID, const OLECHAR* const* names, uint32_t count, LCID,
                                   DISPID* ids) {
  if (count == 0) return S_OK;
  for (uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  std::string member = Utf8FromUtf16(names[0]);
  const DispatchEntry* entry = nullptr;
  for (const auto& e : GetDispatchMap()) {
    if (strcasecmp(e.name, member.c_str()) == 0) entry = &e;
  }
  if (entry == nullptr) return DISP_E_UNKNOWNNAME;
  ids[0] = entry->dispid;
  HRESULT hr = S_OK;
  for (uint32_t i = 1; i < count; ++i) {
    std::string param = Utf8FromUtf16(names[i]);
    auto it = std::find_if(entry->params.begin(), entry->params.end(), [&](const auto& p) {
      return strcasecmp(p.name.c_str(), param.c_str()) == 0;
    });
    if (it == entry->params.end()) {
      hr = DISP_E_UNKNOWNNAME;
    } else {
      ids[i] = static_cast<DISPID>(it - entry->params.begin());
    }
  }
  return hr;
}

const DispatchEntry* COleControl::FindEntry(DISPID id) const {
  for (const auto& e : GetDispatchMap()) {
    if (e.dispid == id) return &e;
  }
  return nullptr;
}

HRESULT COleControl::Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params,
                            VARIANT* result, EXCEPINFO* exception, uint32_t* argError) {
  const DispatchEntry* entry = FindEntry(id);
  if (entry == nullptr) return DISP_E_MEMBERNOTFOUND;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (params == nullptr) params = &none;
  // Each call holds its own reference, so a page dropping the control from
  // inside a method leaves it whole until the method returns.
  AddRef();
  HRESULT hr;
  try {
    hr = InvokeEntry(*entry, flags, params, result, argError);
  } catch (const CException& e) {
    // The source is the module's file name without its folder or extension, or empty when there is
    // no module. Only CException is caught here; any other exception goes on to the caller.
    if (exception != nullptr) {
      *exception = {0, BstrFromUtf8(AfxGetModule() ? AfxGetModule()->AppName() : ""),
                    BstrFromUtf8(e.Describe()), e.Code()};
    }
    hr = DISP_E_EXCEPTION;
  }
  Release();
  return hr;
}

HRESULT COleControl::InvokeEntry(const DispatchEntry& entry, uint16_t flags, DISPPARAMS* params,
                                 VARIANT* result, uint32_t* argError) {
  // The only named argument accepted is the single DISPID_PROPERTYPUT that comes with a property
  // put.
  if (params->cNamedArgs > 0 && !(flags & DISPATCH_PROPERTYPUT && params->cNamedArgs == 1 &&
                                  params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT)) {
    return DISP_E_PARAMNOTFOUND;
  }
  if (entry.kind == MemberDescription::Kind::kProperty) {
    // A put is checked before a get, so flags with both set are treated as a put.
    if (flags & DISPATCH_PROPERTYPUT) {
      if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
      VARIANT value;
      VariantInit(&value);
      HRESULT hr = VariantChangeType(&value, &params->rgvarg[0], 0, entry.type);
      if (FAILED(hr)) {
        if (argError) *argError = 0;
        // A failed conversion points at the only argument. Any failure other than out-of-memory or
        // overflow is reported as a type mismatch.
        return hr == E_OUTOFMEMORY ? hr : (hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH);
      }
      hr = entry.set(this, value);
      VariantClear(&value);
      if (SUCCEEDED(hr) && entry.notify) entry.notify(this);
      return hr;
    }
    // A property can also be read through a method call, as long as no arguments are given.
    if (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) {
      if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
      VARIANT value;
      VariantInit(&value);
      HRESULT hr = entry.get(this, &value);
      // Ownership of the value moves to the caller. If there is no result pointer, or the call
      // failed, the value is cleared here.
      if (SUCCEEDED(hr) && result != nullptr) {
        *result = value;
      } else {
        VariantClear(&value);
      }
      return hr;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
  // Methods need exactly the declared number of arguments; none are optional.
  if (params->cArgs != entry.params.size()) return DISP_E_BADPARAMCOUNT;
  std::vector<VARIANT> args(entry.params.size());
  for (auto& a : args) VariantInit(&a);
  HRESULT hr = S_OK;
  for (size_t i = 0; i < args.size() && SUCCEEDED(hr); ++i) {
    // rgvarg holds the arguments last first.
    hr = VariantChangeType(&args[i], &params->rgvarg[args.size() - 1 - i], 0, entry.params[i].type);
    if (FAILED(hr)) {
      // argError is an index into rgvarg, so a bad first argument of two is reported as 1. The
      // loop stops at the first failure.
      if (argError) *argError = static_cast<uint32_t>(args.size() - 1 - i);
      if (hr != DISP_E_OVERFLOW && hr != E_OUTOFMEMORY) hr = DISP_E_TYPEMISMATCH;
    }
  }
  if (SUCCEEDED(hr)) {
    VARIANT value;
    VariantInit(&value);
    try {
      hr = entry.call(this, args.data(), &value);
    } catch (...) {
      for (auto& a : args) VariantClear(&a);
      throw;
    }
    if (SUCCEEDED(hr) && result != nullptr) {
      *result = value;
    } else {
      VariantClear(&value);
    }
  }
  for (auto& a : args) VariantClear(&a);
  return hr;
}

HRESULT COleControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  // Only the event interface has a point, and only after InitializeIIDs has set it. The point
  // shares the control's count, so the reference is added to the control.
  if (!(iid == m_eventIID) || m_eventIID == GUID_NULL) {
    *point = nullptr;
    return CONNECT_E_NOCONNECTION;
  }
  *point = m_eventPoint;
  AddRef();
  return S_OK;
}

HRESULT COleControl::GetClassInfo(ITypeInfo** info) {
  *info = nullptr;
  ComPtr<ITypeLib> library;
  if (HRESULT hr = GetTypeLib(LOCALE_NEUTRAL, library.receive()); FAILED(hr)) return hr;
  return library->GetTypeInfoOfGuid(GetClassID(), info);
}

HRESULT COleControl::DoVerb(int32_t verb, ui::Window* parent, int width, int height) {
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
      // The window is created only once, and positive sizes replace the stored extents. Any later
      // activation just returns S_OK.
      if (m_window == nullptr) {
        if (width > 0) m_cx = width;
        if (height > 0) m_cy = height;
        m_window = ui::GetBackend().CreateControlWindow(parent, m_cx, m_cy, this);
        if (m_window == nullptr) return E_FAIL;
        // If OnCreate refuses with -1, the new window is destroyed again and the verb fails.
        if (OnCreate() == -1) {
          ui::GetBackend().DestroyControlWindow(m_window);
          return E_FAIL;
        }
        m_window->Invalidate();
      }
      return S_OK;
    case OLEIVERB_PROPERTIES:
      OnProperties();
      return S_OK;
    default:
      return E_NOTIMPL;
  }
}

HRESULT COleControl::GetMiscStatus(uint32_t* status) {
  *status = GetOleMiscStatus();
  return S_OK;
}

HRESULT COleControl::GetUserType(std::string* name) {
  *name = AfxLoadString(GetUserTypeNameID());
  return S_OK;
}

HRESULT COleControl::IsDirty() { return m_bModified ? S_OK : S_FALSE; }

HRESULT COleControl::Load(const std::string& state) {
  CPropExchange px(TRUE);
  // A state that does not parse leaves every property untouched.
  if (!px.Parse(state)) return E_FAIL;
  DoPropExchange(&px);
  m_bModified = FALSE;
  return S_OK;
}

HRESULT COleControl::Save(std::string* state, BOOL clearDirty) {
  CPropExchange px(FALSE);
  DoPropExchange(&px);
  *state = px.Serialize();
  if (clearDirty) m_bModified = FALSE;
  return S_OK;
}

HRESULT COleControl::InitNew() {
  OnResetState();
  return S_OK;
}

// The extents are read with the current size as their default. They are applied only while
// loading, before the window exists, and when both are positive; saving writes the current size.
// For example, a stored _ExtentX of 0 leaves the size as it was.
void COleControl::DoPropExchange(CPropExchange* pPX) {
  int32_t cx = m_cx;
  int32_t cy = m_cy;
  PX_Long(pPX, "_ExtentX", cx, m_cx);
  PX_Long(pPX, "_ExtentY", cy, m_cy);
  if (pPX->IsLoading() && m_window == nullptr && cx > 0 && cy > 0) {
    m_cx = cx;
    m_cy = cy;
  }
}

// For the base exchange this leaves the extents unchanged, because their defaults are the current
// size.
void COleControl::OnResetState() {
  // Loading from nothing gives every exchanged value its default.
  CPropExchange px(TRUE);
  DoPropExchange(&px);
}

void COleControl::OnDraw(ui::Bitmap&, const ui::Rect&, const ui::Rect&) {}

int COleControl::OnCreate() { return 0; }

void COleControl::OnLButtonUp(int, int) {}

void COleControl::OnMouseMove(int, int) {}

void COleControl::OnDropFiles(HDROP drop) { DragFinish(drop); }

BOOL COleControl::OnEraseBkgnd(ui::Bitmap&) { return FALSE; }

// Opens one property frame over this control alone, titled with the user type name and listing the
// pages from GetPropPageIDs.
void COleControl::OnProperties() {
  std::vector<CLSID> pages = GetPropPageIDs();
  std::string name;
  GetUserType(&name);
  IUnknown* self = static_cast<IDispatch*>(this);
  OleCreatePropertyFrame(m_window, name, 1, &self, static_cast<uint32_t>(pages.size()),
                         pages.data(), LOCALE_NEUTRAL);
}

// Both pointers are read, so both must be given. Until this runs, neither the primary interface
// nor the connection point can be found.
void COleControl::InitializeIIDs(const IID* primary, const IID* events) {
  m_primaryIID = *primary;
  m_eventIID = *events;
}

void COleControl::InvalidateControl() {
  if (m_window) m_window->Invalidate();
}

void COleControl::FireEvent(DISPID id) { m_eventPoint->Fire(id); }

// Saving writes the given version. Loading reads the stored one, defaulting to the given one, and
// that becomes the exchange's version. The third argument is not used, and the result is always
// TRUE.
BOOL COleControl::ExchangeVersion(CPropExchange* pPX, uint32_t version, BOOL) {
  uint32_t saved = version;
  PX_ULong(pPX, "_Version", saved, version);
  pPX->SetVersion(pPX->IsLoading() ? saved : version);
  return TRUE;
}

// Invoke turns this into DISP_E_EXCEPTION, with the description as its text and the code as its
// scode.
void COleControl::ThrowError(HRESULT code, const std::string& description) {
  throw COleDispatchException(code, description);
}

// Erasing and drawing both get the whole canvas as bounds and invalid area; the value OnEraseBkgnd
// returns is not looked at.
void COleControl::OnWindowPaint(ui::Bitmap& canvas) {
  ui::Rect bounds{0, 0, canvas.width, canvas.height};
  OnEraseBkgnd(canvas);
  OnDraw(canvas, bounds, bounds);
}
