// Creating objects by class id or ProgID, as CoCreateInstance does.
//
// A ProgID leads to a class id (HKEY_CLASSES_ROOT\<ProgID>\CLSID), the class
// id to a module file (HKEY_CLASSES_ROOT\CLSID\{id}\InprocServer32), the
// module is loaded once per process and its DllGetClassObject hands out the
// class factory. The standard component-categories manager is built in.
//
// A thread must call CoInitialize before creating objects; the last
// CoUninitialize of the process's main thread unloads the modules whose
// DllCanUnloadNow agrees, which runs their shut-down.
#ifndef SENDWELL_PLATFORM_COM_CLASS_OBJECTS_H_
#define SENDWELL_PLATFORM_COM_CLASS_OBJECTS_H_

#include <string>

#include "platform/com/unknown.h"

constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;

HRESULT CoInitialize(void* reserved);
void CoUninitialize();
bool IsCoInitialized();

HRESULT CLSIDFromProgID(const std::string& progid, CLSID* clsid);
// The module file registered for `clsid`; false when none is.
bool InprocServerPath(REFCLSID clsid, std::string* path);
HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, REFIID iid, void** object);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID iid,
                         void** object);

// Signatures of the four module exports.
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();

#endif  // SENDWELL_PLATFORM_COM_CLASS_OBJECTS_H_
