/*
 * Implements the component-categories manager as one static object that is both its own class
 * factory and the ICatRegister. Each registration call opens the registry store at its default
 * path and makes all of its writes inside one Update. Any store failure becomes
 * REGDB_E_WRITEREGDB. GetComponentCategoriesFactory hands out interfaces on that single object.
 */
#include "platform/com/component_categories.h"

#include <cstdio>

#include "platform/registry/registry.h"

namespace {

std::string CategoryKey(REFGUID catid) {
  return std::string(kClassesRoot) + "\\Component Categories\\" + GuidToString(catid);
}

std::string ImplementedKey(REFCLSID clsid) {
  return std::string(kClassesRoot) + "\\CLSID\\" + GuidToString(clsid) + "\\Implemented Categories";
}

// Every registry error, whatever its code, is reported as a write failure.
HRESULT ResultOf(LONG rc) { return rc == ERROR_SUCCESS ? S_OK : REGDB_E_WRITEREGDB; }

// The manager has no state: every call is one registry transaction.
class CategoryManager final : public ICatRegister, public IClassFactory {
 public:
  // Does not AddRef, which matches the fixed counts below.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_ICatRegister) {
      *object = static_cast<ICatRegister*>(this);
    } else if (iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  // Fixed at 1 because the object is a function-local static that is never deleted, so callers'
  // Release calls change nothing.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }

  // Creating an instance returns the same object, so the factory and the manager are one.
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return QueryInterface(iid, object);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  HRESULT RegisterCategories(uint32_t count, const CATEGORYINFO* infos) override {
    RegistryStore store(RegistryStore::DefaultPath());
    return ResultOf(store.Update([&](RegistryTree& tree) {
      for (uint32_t i = 0; i < count; ++i) {
        char locale[16];
        // The locale is written in hex, so 1033 (0x409) becomes the value name "409".
        snprintf(locale, sizeof locale, "%x", infos[i].lcid);
        // szDescription is read up to its first NUL.
        std::u16string description(infos[i].szDescription);
        tree.SetText(CategoryKey(infos[i].catid), locale, Utf8FromUtf16(description));
      }
      return true;
    }));
  }

  HRESULT RegisterClassImplCategories(REFCLSID clsid, uint32_t count,
                                      const CATID* catids) override {
    RegistryStore store(RegistryStore::DefaultPath());
    return ResultOf(store.Update([&](RegistryTree& tree) {
      for (uint32_t i = 0; i < count; ++i) {
        // Only the key is created; its presence is what marks the class as implementing the
        // category.
        tree.CreateKey(ImplementedKey(clsid) + "\\" + GuidToString(catids[i]));
      }
      return true;
    }));
  }

  HRESULT UnRegisterClassImplCategories(REFCLSID clsid, uint32_t count,
                                        const CATID* catids) override {
    RegistryStore store(RegistryStore::DefaultPath());
    return ResultOf(store.Update([&](RegistryTree& tree) {
      for (uint32_t i = 0; i < count; ++i) {
        tree.DeleteTree(ImplementedKey(clsid) + "\\" + GuidToString(catids[i]));
      }
      // Once a class's last category is removed, its Implemented Categories key is removed too, so
      // no empty key is left behind.
      if (tree.Subkeys(ImplementedKey(clsid)).empty()) tree.DeleteTree(ImplementedKey(clsid));
      return true;
    }));
  }
};

}  // namespace

HRESULT GetComponentCategoriesFactory(REFIID iid, void** object) {
  // Built on the first call; every later caller gets interfaces on this same object.
  static CategoryManager manager;
  return manager.QueryInterface(iid, object);
}
