/*
 * Performs self-registration in a fixed order: type library, then class factories, then the
 * control's two safety categories. Only the first two steps can fail the call.
 */
#include "src/module/self_registration.h"

#include "platform/framework/ole_control_module.h"
#include "src/module/component_category.h"
#include "src/resources/identities.h"

HRESULT RegisterServer() {
  if (!AfxOleRegisterTypeLib(LIBID_SENDWELLLib)) return SELFREG_E_TYPELIB;
  if (!COleObjectFactory::UpdateRegistryAll(TRUE)) return SELFREG_E_CLASS;
  // When creating a category fails, the control is not added to it, yet S_OK is still returned.
  if (SUCCEEDED(CreateComponentCategory(CATID_SafeForScripting,
                                        u"Controls that are safely scriptable"))) {
    RegisterCLSIDInCategory(CLSID_Sendwell, CATID_SafeForScripting);
  }
  if (SUCCEEDED(CreateComponentCategory(CATID_SafeForInitializing,
                                        u"Controls safely initializable from persistent data"))) {
    RegisterCLSIDInCategory(CLSID_Sendwell, CATID_SafeForInitializing);
  }
  return S_OK;
}

HRESULT UnregisterServer() {
  if (!AfxOleUnregisterTypeLib(LIBID_SENDWELLLib, kTypeLibMajor, kTypeLibMinor, LOCALE_NEUTRAL)) {
    return SELFREG_E_TYPELIB;
  }
  if (!COleObjectFactory::UpdateRegistryAll(FALSE)) return SELFREG_E_CLASS;
  // Only the control's membership is removed, and the categories themselves stay registered. Both
  // results are ignored.
  UnRegisterCLSIDInCategory(CLSID_Sendwell, CATID_SafeForScripting);
  UnRegisterCLSIDInCategory(CLSID_Sendwell, CATID_SafeForInitializing);
  return S_OK;
}
