/*
 * Holds the process-wide module state: the current module, set for as long as a CModuleLifetime
 * lives; a count of live controls and server locks; and a list of class factories that add
 * themselves when built. Resource lookups go through the current module and give empty or null
 * results when there is none. AfxDllGetClassObject picks a factory by CLSID, and
 * AfxDllCanUnloadNow reads the count. The registration helpers write or delete class keys in the
 * registry, each in one store update.
 */
#include "platform/framework/ole_control_module.h"

#include <vector>

#include "platform/com/type_library.h"
#include "platform/registry/registry.h"

namespace {

COleControlModule* g_module = nullptr;
// Raised by each COleControl and each LockServer lock, and lowered when they end.
int g_objectsAndLocks = 0;

std::vector<COleObjectFactory*>& Factories() {
  // Allocated once and never freed, so a factory destroyed during static destruction can still
  // remove itself.
  static auto* factories = new std::vector<COleObjectFactory*>();
  return *factories;
}

std::string ClassKey(const CLSID& clsid) {
  return std::string(kClassesRoot) + "\\CLSID\\" + GuidToString(clsid);
}

}  // namespace

COleControlModule::COleControlModule() = default;
COleControlModule::~COleControlModule() = default;

BOOL COleControlModule::InitInstance() { return TRUE; }
int COleControlModule::ExitInstance() { return 0; }

// The module object may live anywhere; its resources are the module's own
// static data, so they tell which file it is.
std::string COleControlModule::ModuleFile() const { return ModulePathOfAddress(&Resources()); }

std::string COleControlModule::AppName() const {
  std::string file = ModuleFile();
  // For /opt/lib/ctl.so this keeps ctl.so and then ctl. A name with no slash is kept whole, since
  // npos plus one is 0, and a name with no dot is returned as is.
  file = file.substr(file.find_last_of('/') + 1);
  size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

// Resources are registered and the module made current before InitInstance runs, so lookups
// already work inside it. The destructor undoes these steps in reverse order.
CModuleLifetime::CModuleLifetime(COleControlModule& module) : module_(module) {
  RegisterModuleResources(&module_.Resources());
  g_module = &module_;
  module_.InitInstance();
}

CModuleLifetime::~CModuleLifetime() {
  module_.ExitInstance();
  g_module = nullptr;
  UnregisterModuleResources(&module_.Resources());
}

COleControlModule* AfxGetModule() { return g_module; }

std::string AfxLoadString(int id) {
  // With no module, or an unknown id, the result is an empty string.
  if (g_module == nullptr) return "";
  const auto& strings = g_module->Resources().strings;
  auto it = strings.find(id);
  return it == strings.end() ? "" : it->second;
}

const ui::DialogTemplate* AfxFindDialog(int id) {
  if (g_module == nullptr) return nullptr;
  const auto& dialogs = g_module->Resources().dialogs;
  auto it = dialogs.find(id);
  return it == dialogs.end() ? nullptr : it->second;
}

namespace {

const ui::Bitmap* FindIn(const std::map<int, const ui::Bitmap*>& pictures, int id) {
  auto it = pictures.find(id);
  return it == pictures.end() ? nullptr : it->second;
}

}  // namespace

const ui::Bitmap* AfxFindBitmap(int id) {
  return g_module ? FindIn(g_module->Resources().bitmaps, id) : nullptr;
}

const ui::Bitmap* AfxFindCursor(int id) {
  return g_module ? FindIn(g_module->Resources().cursors, id) : nullptr;
}

void AfxOleLockApp() { ++g_objectsAndLocks; }
void AfxOleUnlockApp() { --g_objectsAndLocks; }

COleObjectFactory::COleObjectFactory(const CLSID& clsid, std::string progid, Creator create)
    : clsid_(clsid), progid_(std::move(progid)), create_(std::move(create)) {
  Factories().push_back(this);
}

// Removes only the first entry for this factory.
COleObjectFactory::~COleObjectFactory() {
  auto& all = Factories();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (*it == this) {
      all.erase(it);
      break;
    }
  }
}

HRESULT COleObjectFactory::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT COleObjectFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  // The creator's reference is dropped after QueryInterface adds the caller's. On success the
  // caller holds the only reference; if the query fails, the object goes away. A null result from
  // the creator is reported as E_OUTOFMEMORY.
  IUnknown* created = create_();
  if (created == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = created->QueryInterface(iid, object);
  created->Release();
  return hr;
}

HRESULT COleObjectFactory::LockServer(BOOL lock) {
  lock ? AfxOleLockApp() : AfxOleUnlockApp();
  return S_OK;
}

// Stops at the first factory that fails, leaving the ones before it registered.
BOOL COleObjectFactory::UpdateRegistryAll(BOOL bRegister) {
  for (COleObjectFactory* factory : Factories()) {
    if (!factory->UpdateRegistry(bRegister)) return FALSE;
  }
  return TRUE;
}

HRESULT AfxDllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  *object = nullptr;
  for (COleObjectFactory* factory : Factories()) {
    // The first factory in construction order with a matching CLSID answers.
    if (factory->clsid() == clsid) return factory->QueryInterface(iid, object);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT AfxDllCanUnloadNow() { return g_objectsAndLocks == 0 ? S_OK : S_FALSE; }

BOOL AfxOleRegisterControlClass(const CLSID& clsid, const std::string& progid, int typeNameId,
                                int toolboxBitmapId, uint32_t flags, uint32_t miscStatus,
                                REFGUID libid, uint16_t major, uint16_t minor) {
  // With no current module, the server path is written empty.
  std::string path = g_module ? g_module->ModuleFile() : "";
  std::string name = AfxLoadString(typeNameId);
  std::string key = ClassKey(clsid);
  char version[16];
  // Major 1 and minor 0 give "1.0".
  snprintf(version, sizeof version, "%u.%u", major, minor);
  RegistryStore store(RegistryStore::DefaultPath());
  LONG rc = store.Update([&](RegistryTree& tree) {
    tree.SetText(key, "", name);
    tree.SetText(key + "\\InprocServer32", "", path);
    if (flags & afxRegApartmentThreading) {
      tree.SetText(key + "\\InprocServer32", "ThreadingModel", "Apartment");
    }
    tree.SetText(key + "\\ProgID", "", progid);
    tree.CreateKey(key + "\\Control");
    if (flags & afxRegInsertable) tree.CreateKey(key + "\\Insertable");
    // Written as the module path, a comma and the bitmap id, as in "/opt/lib/ctl.so, 1".
    tree.SetText(key + "\\ToolboxBitmap32", "", path + ", " + std::to_string(toolboxBitmapId));
    tree.SetText(key + "\\MiscStatus", "", "0");
    tree.SetText(key + "\\MiscStatus\\1", "", std::to_string(miscStatus));
    tree.SetText(key + "\\TypeLib", "", GuidToString(libid));
    tree.SetText(key + "\\Version", "", version);
    tree.SetText(key + "\\verb\\0", "", "&Edit,0,2");
    tree.SetText(key + "\\verb\\1", "", "&Properties...,0,2");
    std::string progKey = std::string(kClassesRoot) + "\\" + progid;
    tree.SetText(progKey, "", name);
    tree.SetText(progKey + "\\CLSID", "", GuidToString(clsid));
    if (flags & afxRegInsertable) tree.CreateKey(progKey + "\\Insertable");
    return true;
  });
  return rc == ERROR_SUCCESS;
}

BOOL AfxOleRegisterPropertyPageClass(const CLSID& clsid, int typeNameId) {
  std::string path = g_module ? g_module->ModuleFile() : "";
  std::string key = ClassKey(clsid);
  RegistryStore store(RegistryStore::DefaultPath());
  LONG rc = store.Update([&](RegistryTree& tree) {
    tree.SetText(key, "", AfxLoadString(typeNameId));
    tree.SetText(key + "\\InprocServer32", "", path);
    tree.SetText(key + "\\InprocServer32", "ThreadingModel", "Apartment");
    return true;
  });
  return rc == ERROR_SUCCESS;
}

BOOL AfxOleUnregisterClass(const CLSID& clsid, const std::string& progid) {
  RegistryStore store(RegistryStore::DefaultPath());
  LONG rc = store.Update([&](RegistryTree& tree) {
    tree.DeleteTree(ClassKey(clsid));
    // The ProgID subtree is deleted only when a ProgID is given.
    if (!progid.empty()) tree.DeleteTree(std::string(kClassesRoot) + "\\" + progid);
    return true;
  });
  return rc == ERROR_SUCCESS;
}

BOOL AfxOleRegisterTypeLib(REFGUID libid) {
  if (g_module == nullptr) return FALSE;
  std::string path = g_module->ModuleFile();
  ComPtr<ITypeLib> library;
  if (FAILED(LoadTypeLib(path, library.receive()))) return FALSE;
  // The library in the module file must carry the requested libid; otherwise nothing is
  // registered.
  if (!(library->Description().libid == libid)) return FALSE;
  // The folder is the module path up to and including its last slash: /opt/lib/ for
  // /opt/lib/ctl.so.
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  return SUCCEEDED(RegisterTypeLib(library.get(), path, folder));
}

BOOL AfxOleUnregisterTypeLib(REFGUID libid, uint16_t major, uint16_t minor, LCID lcid) {
  return SUCCEEDED(UnRegisterTypeLib(libid, major, minor, lcid));
}
