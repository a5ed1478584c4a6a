// The module's four exports and its module object. Everything else in the
// module is hidden.
#include "platform/framework/ole_control_module.h"
#include "src/module/self_registration.h"
#include "src/module/sendwell_app.h"

#define SENDWELL_EXPORT extern "C" __attribute__((visibility("default")))

CSendwellApp theApp;
static CModuleLifetime s_lifetime(theApp);

SENDWELL_EXPORT HRESULT DllRegisterServer() { return RegisterServer(); }

SENDWELL_EXPORT HRESULT DllUnregisterServer() { return UnregisterServer(); }

SENDWELL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return AfxDllGetClassObject(clsid, iid, object);
}

SENDWELL_EXPORT HRESULT DllCanUnloadNow() { return AfxDllCanUnloadNow(); }
