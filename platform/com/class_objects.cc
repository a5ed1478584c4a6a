/*
 * Finds in-process class factories through registry lookups and a process-wide table of loaded
 * modules. CoInitialize and CoUninitialize keep a count for each thread. When a thread's count
 * returns to zero, modules whose DllCanUnloadNow agrees are unloaded. CoGetClassObject checks that
 * count and the context, serves the built-in category manager directly, and otherwise loads the
 * registered module once and asks its DllGetClassObject. CoCreateInstance gets its factory through
 * CoGetClassObject.
 */
#include "platform/com/class_objects.h"

#include <map>
#include <string>

#include "platform/com/component_categories.h"
#include "platform/com/module_loader.h"
#include "platform/registry/registry.h"

namespace {

// Kept per thread, so a thread that never called CoInitialize sees zero and cannot create objects.
thread_local int t_initCount = 0;

// Modules loaded through CoGetClassObject, by canonical path.
std::map<std::string, HMODULE>& LoadedModules() {
  // Allocated and never destroyed, so it stays usable while other statics are torn down at exit.
  static auto* modules = new std::map<std::string, HMODULE>();
  return *modules;
}

void FreeUnusedLibraries() {
  auto& modules = LoadedModules();
  for (auto it = modules.begin(); it != modules.end();) {
    auto canUnload =
        reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddress(it->second, "DllCanUnloadNow"));
    // A module that lacks DllCanUnloadNow is unloaded as well.
    if (canUnload == nullptr || canUnload() == S_OK) {
      FreeLibrary(it->second);
      it = modules.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

// The first call on a thread returns S_OK and nested calls return S_FALSE; each call still needs a
// matching CoUninitialize.
HRESULT CoInitialize(void*) { return t_initCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // A call made when the count is already zero is ignored, so the count never goes negative.
  if (t_initCount > 0 && --t_initCount == 0) FreeUnusedLibraries();
}

bool IsCoInitialized() { return t_initCount > 0; }

HRESULT CLSIDFromProgID(const std::string& progid, CLSID* clsid) {
  std::string text;
  if (RegQueryText(std::string(kClassesRoot) + "\\" + progid + "\\CLSID", "", &text) !=
      ERROR_SUCCESS) {
    return CO_E_CLASSSTRING;
  }
  auto guid = GuidFromString(text);
  // A value that is not a well-formed GUID string is treated the same as a missing key.
  if (!guid) return CO_E_CLASSSTRING;
  *clsid = *guid;
  return S_OK;
}

bool InprocServerPath(REFCLSID clsid, std::string* path) {
  std::string key = std::string(kClassesRoot) + "\\CLSID\\" + GuidToString(clsid);
  return RegQueryText(key + "\\InprocServer32", "", path) == ERROR_SUCCESS;
}

HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, REFIID iid, void** object) {
  *object = nullptr;
  if (!IsCoInitialized()) return CO_E_NOTINITIALIZED;
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  // Checked before the registry, so the category manager needs no registration.
  if (clsid == CLSID_StdComponentCategoriesMgr) {
    return GetComponentCategoriesFactory(iid, object);
  }
  std::string path;
  if (!InprocServerPath(clsid, &path)) return REGDB_E_CLASSNOTREG;
  auto& modules = LoadedModules();
  // Modules are keyed by the path text read from the registry; a second class in a module that is
  // already loaded reuses its handle.
  auto it = modules.find(path);
  if (it == modules.end()) {
    HMODULE module = LoadLibrary(path);
    if (module == nullptr) return CO_E_DLLNOTFOUND;
    it = modules.emplace(path, module).first;
  }
  auto getClassObject =
      reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(it->second, "DllGetClassObject"));
  if (getClassObject == nullptr) return CO_E_ERRORINDLL;
  // The module's answer is returned unchanged, including its failure codes.
  return getClassObject(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID iid,
                         void** object) {
  *object = nullptr;
  ComPtr<IClassFactory> factory;
  // A failure in the lookup, such as CO_E_NOTINITIALIZED or REGDB_E_CLASSNOTREG, is returned as it
  // stands.
  HRESULT hr = CoGetClassObject(clsid, context, IID_IClassFactory, factory.receive_void());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, iid, object);
}
