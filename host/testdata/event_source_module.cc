// A test module with one object, "SendwellTest.EventSource", whose methods
// fire its events and fail on request, and whose window records the drops
// and clicks it receives. The host's tests use it to drive the host's side
// of events, automation exceptions and the scripted user without depending
// on what the control does with them.
#include "platform/com/type_library.h"
#include "platform/framework/ole_control.h"
#include "platform/framework/ole_control_module.h"
#include "platform/shell/drop_files.h"

// Exports the four entry points at the end under C names, so a loader can find them by symbol.
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The factory registers this ProgID, and scripts pass it to ActiveXObject; registering and
// unregistering both use it.
constexpr char kProgID[] = "SendwellTest.EventSource";
// Library, dispatch, events and class identities; Library(), the factory and the registry calls
// all refer to these same constants, so they must agree.
constexpr GUID kLibId = {
    0x5e0d1a10, 0x7c1b, 0x4f0e, {0x9a, 0x41, 0x10, 0x2b, 0x3c, 0x4d, 0x5e, 0x01}};
constexpr GUID kDispatchId = {
    0x5e0d1a10, 0x7c1b, 0x4f0e, {0x9a, 0x41, 0x10, 0x2b, 0x3c, 0x4d, 0x5e, 0x02}};
constexpr GUID kEventsId = {
    0x5e0d1a10, 0x7c1b, 0x4f0e, {0x9a, 0x41, 0x10, 0x2b, 0x3c, 0x4d, 0x5e, 0x03}};
constexpr GUID kClassId = {
    0x5e0d1a10, 0x7c1b, 0x4f0e, {0x9a, 0x41, 0x10, 0x2b, 0x3c, 0x4d, 0x5e, 0x04}};
// Resource id of the type's display name, shared by GetUserTypeNameID, the registry call and the
// module's string table.
constexpr int kNameStringId = 1;

// FireEvent in Ping and Pong and the EventMap must use the same DISPIDs.
constexpr DISPID kPingEvent = 1;
constexpr DISPID kPongEvent = 2;

class EventSource : public COleControl {
 public:
  // Tells the framework which IIDs are the primary dispatch interface and the event source.
  EventSource() { InitializeIIDs(&kDispatchId, &kEventsId); }

  static const DispatchMap& Map() {
    // The map serves live IDispatch calls and, through DescribeDispatchMap, the type library, so a
    // member added here appears in both.
    static const DispatchMap map = {
        DispInt32Property<EventSource>("Count", 1, VT_I4, &EventSource::count),
        DispMethod<EventSource>("Ping", 2, VT_EMPTY, {},
                                [](EventSource& s, VARIANT*, VARIANT*) {
                                  // Count rises before the event fires, so a Ping handler that
                                  // reads Count sees the new value.
                                  ++s.count;
                                  s.FireEvent(kPingEvent);
                                  return S_OK;
                                }),
        DispMethod<EventSource>("Pong", 3, VT_EMPTY, {},
                                [](EventSource& s, VARIANT*, VARIANT*) {
                                  s.FireEvent(kPongEvent);
                                  return S_OK;
                                }),
        DispMethod<EventSource>("Fail", 4, VT_EMPTY, {{"reason", VT_BSTR}},
                                [](EventSource& s, VARIANT* args, VARIANT*) -> HRESULT {
                                  // Raises an automation exception whose description is the
                                  // script's reason, letting tests check how the host reports
                                  // DISP_E_EXCEPTION text.
                                  s.ThrowError(E_FAIL, Utf8FromBstr(args[0].bstrVal));
                                }),
        DispMethod<EventSource>("Self", 5, VT_DISPATCH, {},
                                [](EventSource& s, VARIANT*, VARIANT* result) {
                                  // Hands out the object itself; the AddRef gives the result its
                                  // own reference, which the host wraps in a new ScriptedControl
                                  // with an empty ProgID.
                                  result->vt = VT_DISPATCH;
                                  result->pdispVal = static_cast<IDispatch*>(&s);
                                  s.AddRef();
                                  return S_OK;
                                }),
        DispStringProperty<EventSource>("Dropped", 6, &EventSource::dropped),
        DispStringProperty<EventSource>("Clicked", 7, &EventSource::clicked),
    };
    return map;
  }
  static const EventMap& Events() {
    // Neither event has parameters; DescribeEventMap turns this map into the events interface in
    // the type library.
    static const EventMap map = {{"Ping", kPingEvent, {}}, {"Pong", kPongEvent, {}}};
    return map;
  }

  int32_t count = 0;
  std::string dropped;  // the last drop's paths, joined by '|'
  std::string clicked;  // "x,y" of the last click

 protected:
  const DispatchMap& GetDispatchMap() const override { return Map(); }
  const EventMap& GetEventMap() const override { return Events(); }
  CLSID GetClassID() const override { return kClassId; }
  HRESULT GetTypeLib(LCID, ITypeLib** library) override;
  uint32_t GetOleMiscStatus() const override { return 0; }
  int GetUserTypeNameID() const override { return kNameStringId; }
  std::vector<CLSID> GetPropPageIDs() const override { return {}; }
  // Accepts drops when the window is created, so dropped files reach OnDropFiles.
  int OnCreate() override {
    DragAcceptFiles(window(), true);
    return 0;
  }
  void OnDropFiles(HDROP drop) override {
    dropped.clear();
    // With kDragQueryCount and no buffer the call returns the number of paths; with an index and
    // no buffer it returns that path's length without the terminator.
    uint32_t count = DragQueryFile(drop, kDragQueryCount, nullptr, 0);
    for (uint32_t i = 0; i < count; ++i) {
      // One byte more for the terminator DragQueryFile writes, which pop_back then removes: a
      // 5-character path is read into 6 bytes and trimmed back to 5.
      std::string path(DragQueryFile(drop, i, nullptr, 0) + 1, '\0');
      DragQueryFile(drop, i, path.data(), static_cast<uint32_t>(path.size()));
      path.pop_back();
      dropped += (dropped.empty() ? "" : "|") + path;
    }
    // Hands the drop handle back once every path is read.
    DragFinish(drop);
  }
  // Records the coordinates the click arrived at; the host's user.click aims at the centre, so a
  // 200x100 window records "100,50".
  void OnLButtonUp(int x, int y) override { clicked = std::to_string(x) + "," + std::to_string(y); }
};

const TypeLibraryDescription& Library() {
  // Built once on first use; GetTypeLib and the module's resources both point at this one
  // instance.
  static const TypeLibraryDescription library = [] {
    // Version 1.0, the same version passed to AfxOleRegisterControlClass.
    TypeLibraryDescription lib{kLibId, 1, 0, LOCALE_NEUTRAL, "EventSourceLib", "", {}};
    lib.types.push_back({TypeDescription::Kind::kDispatch,
                         kDispatchId,
                         "_DEventSource",
                         "",
                         DescribeDispatchMap(EventSource::Map()),
                         {}});
    lib.types.push_back({TypeDescription::Kind::kDispatch,
                         kEventsId,
                         "_DEventSourceEvents",
                         "",
                         DescribeEventMap(EventSource::Events()),
                         {}});
    // The class's two interfaces differ only in their last flag, which is set on the events
    // interface.
    lib.types.push_back({TypeDescription::Kind::kCoClass,
                         kClassId,
                         "EventSource",
                         "",
                         {},
                         {{kDispatchId, true, false}, {kEventsId, true, true}}});
    return lib;
  }();
  return library;
}

HRESULT EventSource::GetTypeLib(LCID, ITypeLib** library) {
  // Builds an ITypeLib from the shared description on each call.
  return CreateTypeLib(&Library(), library);
}

class EventSourceFactory : public COleObjectFactory {
 public:
  EventSourceFactory()
      : COleObjectFactory(kClassId, kProgID,
                          [] { return static_cast<IDispatch*>(new EventSource()); }) {}
  BOOL UpdateRegistry(BOOL bRegister) override {
    // Unregistering needs only the class and ProgID; registering also writes the name resource,
    // apartment threading and the type library's id and version.
    if (!bRegister) return AfxOleUnregisterClass(kClassId, kProgID);
    return AfxOleRegisterControlClass(kClassId, kProgID, kNameStringId, 0, afxRegApartmentThreading,
                                      0, kLibId, 1, 0);
  }
};

class EventSourceModule : public COleControlModule {
 public:
  const ModuleResources& Resources() const override {
    // Gives the host the display name and the type library, built once.
    static const ModuleResources resources = [] {
      ModuleResources r;
      r.strings = {{kNameStringId, "Event Source"}};
      r.typeLibrary = &Library();
      return r;
    }();
    return resources;
  }
};

EventSourceFactory factory;
EventSourceModule module;
CModuleLifetime lifetime(module);

}  // namespace

TEST_EXPORT HRESULT DllRegisterServer() {
  // UpdateRegistryAll reports a boolean; any failure becomes SELFREG_E_CLASS.
  return COleObjectFactory::UpdateRegistryAll(TRUE) ? S_OK : SELFREG_E_CLASS;
}

TEST_EXPORT HRESULT DllUnregisterServer() {
  return COleObjectFactory::UpdateRegistryAll(FALSE) ? S_OK : SELFREG_E_CLASS;
}

TEST_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return AfxDllGetClassObject(clsid, iid, object);
}

TEST_EXPORT HRESULT DllCanUnloadNow() { return AfxDllCanUnloadNow(); }
