/*
 * Implements in-memory type libraries over descriptions that modules compile into their resources,
 * and registers them under HKEY_CLASSES_ROOT\TypeLib. A TypeLib wraps a description by pointer,
 * and each TypeInfo it hands out holds a reference on that library. LoadRegTypeLib finds a file in
 * the registry by library id and version. LoadTypeLib then loads that module if it is not already
 * loaded and takes its type library resource. RegisterTypeLib and UnRegisterTypeLib add or remove
 * the version key and the dispatch interfaces that name the library, each within one registry
 * update.
 */
#include "platform/com/type_library.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/com/module_loader.h"
#include "platform/registry/registry.h"

// A linear scan in which the first member with the dispid wins.
const MemberDescription* TypeDescription::FindMember(DISPID dispid) const {
  for (const auto& m : members) {
    if (m.dispid == dispid) return &m;
  }
  return nullptr;
}

const MemberDescription* TypeDescription::FindMember(std::string_view name) const {
  for (const auto& m : members) {
    // Comparing lengths first and then using strncasecmp gives a case-insensitive match on the
    // whole name, so "Send" finds "send" but not "sender".
    if (m.name.size() == name.size() &&
        strncasecmp(m.name.c_str(), name.data(), name.size()) == 0) {
      return &m;
    }
  }
  return nullptr;
}

const TypeDescription* TypeLibraryDescription::Find(const GUID& guid) const {
  for (const auto& t : types) {
    if (t.guid == guid) return &t;
  }
  return nullptr;
}

namespace {

// The standard proxy for dispatch interfaces, as Windows registers it.
constexpr char kDispatchProxy[] = "{00020420-0000-0000-C000-000000000046}";

class TypeLib;

class TypeInfo final : public ITypeInfo {
 public:
  // Takes a reference on its library and releases it in the destructor, so the library lasts as
  // long as any of its type infos.
  TypeInfo(ITypeLib* library, const TypeDescription* description)
      : library_(library), description_(description) {
    library_->AddRef();
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_ITypeInfo) {
      *object = static_cast<ITypeInfo*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  const TypeDescription& Description() override { return *description_; }
  HRESULT GetContainingTypeLib(ITypeLib** library) override {
    library_->AddRef();
    *library = library_;
    return S_OK;
  }

 private:
  // Private, so the object can be destroyed only through Release.
  ~TypeInfo() { library_->Release(); }
  // Starts at 1, a reference owned by whoever called new, so a new object is handed out without an
  // extra AddRef.
  uint32_t refs_ = 1;
  ITypeLib* library_;
  const TypeDescription* description_;
};

class TypeLib final : public ITypeLib {
 public:
  // Keeps only a pointer; the description lives in the module's data and must outlive the library.
  explicit TypeLib(const TypeLibraryDescription* description) : description_(description) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_ITypeLib) {
      *object = static_cast<ITypeLib*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  const TypeLibraryDescription& Description() override { return *description_; }
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
    const TypeDescription* type = description_->Find(guid);
    if (type == nullptr) {
      *info = nullptr;
      return TYPE_E_ELEMENTNOTFOUND;
    }
    *info = new TypeInfo(this, type);
    return S_OK;
  }

 private:
  ~TypeLib() = default;
  uint32_t refs_ = 1;
  const TypeLibraryDescription* description_;
};

std::string VersionKey(REFGUID libid, uint16_t major, uint16_t minor) {
  char version[16];
  // Major and minor are printed in hex, so version 1.10 gives "1.a".
  snprintf(version, sizeof version, "%x.%x", major, minor);
  return std::string(kClassesRoot) + "\\TypeLib\\" + GuidToString(libid) + "\\" + version;
}

std::string LcidText(LCID lcid) {
  char text[16];
  snprintf(text, sizeof text, "%x", lcid);
  return text;
}

// The platform subkey under each locale key that holds the library's file path.
constexpr char kPlatformName[] = "linux64";

}  // namespace

HRESULT CreateTypeLib(const TypeLibraryDescription* description, ITypeLib** library) {
  *library = new TypeLib(description);
  return S_OK;
}

HRESULT LoadTypeLib(const std::string& path, ITypeLib** library) {
  *library = nullptr;
  struct stat st;
  // Anything other than an existing regular file fails before any load is tried.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return TYPE_E_CANTLOADLIBRARY;
  const ModuleResources* resources = FindModuleResourcesByPath(path);
  // A module that is already loaded has announced its resources, so it is found without being
  // loaded again.
  if (resources == nullptr) {
    // Kept loaded: the description is the module's data.
    if (LoadLibrary(path) == nullptr) return TYPE_E_CANTLOADLIBRARY;
    resources = FindModuleResourcesByPath(path);
  }
  // A module that loads but carries no type library fails the same way as one that cannot load.
  if (resources == nullptr || resources->typeLibrary == nullptr) return TYPE_E_CANTLOADLIBRARY;
  return CreateTypeLib(resources->typeLibrary, library);
}

HRESULT LoadRegTypeLib(REFGUID libid, uint16_t major, uint16_t minor, LCID lcid,
                       ITypeLib** library) {
  *library = nullptr;
  std::string base = VersionKey(libid, major, minor);
  std::string path;
  // Tries the locale's own subkey first and then the neutral locale 0. For lcid 0x409 that means
  // ...\409\linux64 and then ...\0\linux64.
  if (RegQueryText(base + "\\" + LcidText(lcid) + "\\" + kPlatformName, "", &path) !=
          ERROR_SUCCESS &&
      RegQueryText(base + "\\0\\" + kPlatformName, "", &path) != ERROR_SUCCESS) {
    return TYPE_E_LIBNOTREGISTERED;
  }
  return LoadTypeLib(path, library);
}

HRESULT RegisterTypeLib(ITypeLib* library, const std::string& path, const std::string& helpDir) {
  if (library == nullptr) return E_INVALIDARG;
  const TypeLibraryDescription& lib = library->Description();
  std::string base = VersionKey(lib.libid, lib.major, lib.minor);
  std::string libid = GuidToString(lib.libid);
  char version[16];
  snprintf(version, sizeof version, "%x.%x", lib.major, lib.minor);
  RegistryStore store(RegistryStore::DefaultPath());
  LONG rc = store.Update([&](RegistryTree& tree) {
    tree.SetText(base, "", lib.help);
    // The file path is written under the library's own locale, which is the first key
    // LoadRegTypeLib tries.
    tree.SetText(base + "\\" + LcidText(lib.lcid) + "\\" + kPlatformName, "", path);
    tree.SetText(base + "\\FLAGS", "", "0");
    tree.SetText(base + "\\HELPDIR", "", helpDir);
    for (const auto& type : lib.types) {
      // Only dispatch interfaces are registered, each under HKEY_CLASSES_ROOT\Interface with the
      // standard dispatch proxy and a link back to this library and its version.
      if (type.kind != TypeDescription::Kind::kDispatch) continue;
      std::string key = std::string(kClassesRoot) + "\\Interface\\" + GuidToString(type.guid);
      tree.SetText(key, "", type.name);
      tree.SetText(key + "\\ProxyStubClsid32", "", kDispatchProxy);
      tree.SetText(key + "\\TypeLib", "", libid);
      tree.SetText(key + "\\TypeLib", "Version", version);
    }
    return true;
  });
  return rc == ERROR_SUCCESS ? S_OK : TYPE_E_REGISTRYACCESS;
}

// The locale argument is not used.
HRESULT UnRegisterTypeLib(REFGUID libid, uint16_t major, uint16_t minor, LCID) {
  std::string base = VersionKey(libid, major, minor);
  std::string libidText = GuidToString(libid);
  bool registered = false;
  RegistryStore store(RegistryStore::DefaultPath());
  LONG rc = store.Update([&](RegistryTree& tree) {
    registered = tree.KeyExists(base);
    // When the version key is absent, nothing is written, and the call reports
    // TYPE_E_REGISTRYACCESS whatever Update returns.
    if (!registered) return false;
    std::string interfaces = std::string(kClassesRoot) + "\\Interface";
    // Removes every interface whose TypeLib value names this library, compared case-insensitively
    // and whatever version that value records.
    for (const auto& iid : tree.Subkeys(interfaces)) {
      const RegistryValue* owner = tree.FindValue(interfaces + "\\" + iid + "\\TypeLib", "");
      if (owner != nullptr && strcasecmp(owner->text.c_str(), libidText.c_str()) == 0) {
        tree.DeleteTree(interfaces + "\\" + iid);
      }
    }
    tree.DeleteTree(base);
    std::string libKey = std::string(kClassesRoot) + "\\TypeLib\\" + libidText;
    // The library's id key is removed once no version keys remain under it.
    if (tree.Subkeys(libKey).empty()) tree.DeleteTree(libKey);
    return true;
  });
  if (rc != ERROR_SUCCESS || !registered) return TYPE_E_REGISTRYACCESS;
  return S_OK;
}
