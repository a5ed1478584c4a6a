#include "host/module_registration.h"

#include <cstdio>
#include <filesystem>

#include "platform/com/class_objects.h"
#include "platform/com/module_loader.h"

namespace {

constexpr int kSucceeded = 0;
constexpr int kFailed = 1;

}  // namespace

std::string ModulePathForLoading(const std::string& path) {
  // Without a slash the loader would search the library path instead.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

int RunModuleRegistration(const std::string& modulePath, bool unregister) {
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  std::string path = ModulePathForLoading(modulePath);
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
    fprintf(stderr, "%s failed: %s\n", entry, HResultText(hr).c_str());
    return kFailed;
  }
  printf("%s in %s succeeded.\n", entry, modulePath.c_str());
  return kSucceeded;
}
