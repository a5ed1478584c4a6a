/*
 * Wraps the system component-categories manager in three calls. Each call creates an in-process
 * manager, passes it one category or one class-and-category pair, and returns its result. The
 * manager is released when the local pointer goes out of scope.
 */
#include "src/module/component_category.h"

#include <algorithm>

#include "platform/com/class_objects.h"

namespace {

HRESULT CreateManager(ComPtr<ICatRegister>* manager) {
  return CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                          IID_ICatRegister, manager->receive_void());
}

}  // namespace

HRESULT CreateComponentCategory(const CATID& catid, const std::u16string& description) {
  ComPtr<ICatRegister> manager;
  if (HRESULT hr = CreateManager(&manager); FAILED(hr)) return hr;
  CATEGORYINFO info{};
  info.catid = catid;
  info.lcid = LOCALE_EN_US;
  // A 200-unit description keeps units 0 to 126, and the terminator goes at index 127.
  size_t length = std::min<size_t>(description.size(), 127);
  std::copy_n(description.begin(), length, info.szDescription);
  info.szDescription[length] = 0;
  return manager->RegisterCategories(1, &info);
}

HRESULT RegisterCLSIDInCategory(REFCLSID clsid, const CATID& catid) {
  ComPtr<ICatRegister> manager;
  if (HRESULT hr = CreateManager(&manager); FAILED(hr)) return hr;
  return manager->RegisterClassImplCategories(clsid, 1, &catid);
}

HRESULT UnRegisterCLSIDInCategory(REFCLSID clsid, const CATID& catid) {
  ComPtr<ICatRegister> manager;
  if (HRESULT hr = CreateManager(&manager); FAILED(hr)) return hr;
  return manager->UnRegisterClassImplCategories(clsid, 1, &catid);
}
