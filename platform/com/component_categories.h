// The standard component-categories manager, built into the platform.
//
// Categories live under HKEY_CLASSES_ROOT\Component Categories\{catid} with
// one text value per locale (the locale in hex, "409"); a class's categories
// under HKEY_CLASSES_ROOT\CLSID\{clsid}\Implemented Categories\{catid}.
// Reach it with CoCreateInstance(CLSID_StdComponentCategoriesMgr, ...,
// IID_ICatRegister, ...), which needs CoInitialize like any other class.
#ifndef SENDWELL_PLATFORM_COM_COMPONENT_CATEGORIES_H_
#define SENDWELL_PLATFORM_COM_COMPONENT_CATEGORIES_H_

#include "platform/com/unknown.h"

HRESULT GetComponentCategoriesFactory(REFIID iid, void** object);

#endif  // SENDWELL_PLATFORM_COM_COMPONENT_CATEGORIES_H_
