// What the module's DllRegisterServer and DllUnregisterServer do: the type
// library, every class factory's registry entries, and the two safety
// categories of the control.
#ifndef SENDWELL_SRC_MODULE_SELF_REGISTRATION_H_
#define SENDWELL_SRC_MODULE_SELF_REGISTRATION_H_

#include "platform/com/types.h"

// S_OK, SELFREG_E_TYPELIB or SELFREG_E_CLASS; nothing registered before a
// failure is rolled back, and category failures do not change the result.
HRESULT RegisterServer();
HRESULT UnregisterServer();

#endif  // SENDWELL_SRC_MODULE_SELF_REGISTRATION_H_
