#include "host/module_registration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/com/class_objects.h"
#include "platform/com/module_loader.h"
#include "platform/registry/registry.h"

namespace {

constexpr int kSucceeded = 0;
constexpr int kFailed = 1;

// What the module's self-registration results mean to its user.
std::string SelfRegistrationMeaning(HRESULT hr) {
  if (hr == SELFREG_E_TYPELIB) return " (the type library could not be registered)";
  if (hr == SELFREG_E_CLASS) return " (the classes could not be registered)";
  return "";
}

}  // namespace

std::string RegistryProblem(const std::string& path) {
  // The store is written beside itself: the nearest folder on its way that
  // exists must be a folder this user may write in.
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(path, ec).parent_path();
  for (;; folder = folder.parent_path()) {
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return folder.string() + " is not a folder";
      if (access(folder.c_str(), W_OK | X_OK) != 0) {
        return "cannot write in " + folder.string() + ": " + strerror(errno);
      }
      break;
    }
    if ((errno != ENOENT && errno != ENOTDIR) || folder == folder.parent_path()) {
      return "cannot reach " + folder.string() + ": " + strerror(errno);
    }
  }
  RegistryTree tree;
  errno = 0;
  LONG rc = RegistryStore(path).Read(&tree);
  if (rc == ERROR_BADDB) return "it is not a registry file this program wrote";
  if (rc != ERROR_SUCCESS) {
    return std::string("it cannot be read") +
           (errno != 0 ? ": " + std::string(strerror(errno)) : "");
  }
  for (const std::string& file : {path, path + ".lock"}) {
    if (access(file.c_str(), F_OK) == 0 && access(file.c_str(), W_OK) != 0) {
      return "cannot write " + file + ": " + strerror(errno);
    }
  }
  return "";
}

std::string ModulePathForLoading(const std::string& path) {
  // Without a slash the loader would search the library path instead.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

int RunModuleRegistration(const std::string& modulePath, bool unregister) {
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  std::string path = ModulePathForLoading(modulePath);
  // Root registers for every user of the machine (an installed package's
  // maintainer scripts), unless a store is named.
  const char* named = getenv("SENDWELL_REGISTRY");
  bool forMachine = geteuid() == 0 && (named == nullptr || *named == '\0');
  if (forMachine) setenv("SENDWELL_REGISTRY", RegistryStore::MachinePath().c_str(), 1);
  CoInitialize(nullptr);
  std::string error;
  HMODULE module = LoadLibrary(path, &error);
  if (module == nullptr) {
    fprintf(stderr, "sendwell-host: cannot load %s: %s\n", modulePath.c_str(), error.c_str());
    CoUninitialize();
    return kFailed;
  }
  auto function = reinterpret_cast<DllRegisterServerFunction>(GetProcAddress(module, entry));
  if (function == nullptr) {
    fprintf(stderr, "sendwell-host: %s has no entry point %s\n", modulePath.c_str(), entry);
    FreeLibrary(module);
    CoUninitialize();
    return kFailed;
  }
  HRESULT hr = function();
  FreeLibrary(module);
  CoUninitialize();
  if (hr != S_OK) {
    std::string registry = RegistryStore::DefaultPath();
    std::string problem = RegistryProblem(registry);
    if (!problem.empty()) problem = ": " + problem;
    fprintf(stderr, "%s failed: %s%s; registry file %s%s\n", entry, HResultText(hr).c_str(),
            SelfRegistrationMeaning(hr).c_str(), registry.c_str(), problem.c_str());
    return kFailed;
  }
  printf("%s in %s succeeded.\n", entry, modulePath.c_str());
  if (forMachine) {
    printf("%s for every user of this machine, in %s.\n",
           unregister ? "Unregistered" : "Registered", RegistryStore::MachinePath().c_str());
  }
  return kSucceeded;
}
