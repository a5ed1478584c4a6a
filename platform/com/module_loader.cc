/*
 * Wraps the dynamic loader under LoadLibrary, GetProcAddress and related names. It keeps a
 * process-wide table from each module's canonical file path to the resources that module
 * announced. Registration finds the path from the address of the resources object, and lookups
 * canonicalise the handle's or the caller's path the same way, so both sides agree on one spelling
 * of the file.
 */
#include "platform/com/module_loader.h"

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <map>

namespace {

std::string Canonical(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  // A path that cannot be resolved, such as one for a missing file, is used as given.
  if (resolved == nullptr) return path;
  std::string out = resolved;
  free(resolved);
  return out;
}

// The loader's own table, like the process's list of mapped images.
std::map<std::string, const ModuleResources*>& ResourceTable() {
  // Never destroyed, so it stays usable while statics are torn down at exit.
  static auto* table = new std::map<std::string, const ModuleResources*>();
  return *table;
}

}  // namespace

std::string ModulePathOfAddress(const void* address) {
  Dl_info info;
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
  return Canonical(info.dli_fname);
}

void RegisterModuleResources(const ModuleResources* resources) {
  // A later registration from the same file replaces the earlier entry.
  ResourceTable()[ModulePathOfAddress(resources)] = resources;
}

void UnregisterModuleResources(const ModuleResources* resources) {
  auto& table = ResourceTable();
  // Matched by pointer rather than by path, and only the first match is removed.
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (it->second == resources) {
      table.erase(it);
      return;
    }
  }
}

HMODULE LoadLibrary(const std::string& path, std::string* error) {
  // RTLD_NOW resolves every symbol at load, so an unresolved symbol fails here and not at its
  // first call. RTLD_LOCAL keeps the module's symbols out of the global scope that later loads
  // use.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error != nullptr) {
    const char* text = dlerror();
    *error = text ? text : "cannot load " + path;
  }
  return handle;
}

void FreeLibrary(HMODULE module) {
  if (module != nullptr) dlclose(module);
}

void* GetProcAddress(HMODULE module, const char* name) { return dlsym(module, name); }

std::string GetModuleFileName(HMODULE module) {
  link_map* map = nullptr;
  if (module == nullptr || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    return "";
  }
  // Canonicalised so the result matches the table keys built through dladdr.
  return Canonical(map->l_name);
}

const ModuleResources* FindModuleResources(HMODULE module) {
  return FindModuleResourcesByPath(GetModuleFileName(module));
}

const ModuleResources* FindModuleResourcesByPath(const std::string& path) {
  auto& table = ResourceTable();
  auto it = table.find(Canonical(path));
  return it == table.end() ? nullptr : it->second;
}
