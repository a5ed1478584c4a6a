// The module's use of the component-categories manager: each operation
// creates the manager, makes one call and releases it. Failures are
// returned; registration does not let them change its own result.
#ifndef SENDWELL_SRC_MODULE_COMPONENT_CATEGORY_H_
#define SENDWELL_SRC_MODULE_COMPONENT_CATEGORY_H_

#include <string>

#include "platform/com/unknown.h"

// The description is cut to 127 UTF-16 units.
HRESULT CreateComponentCategory(const CATID& catid, const std::u16string& description);
HRESULT RegisterCLSIDInCategory(REFCLSID clsid, const CATID& catid);
HRESULT UnRegisterCLSIDInCategory(REFCLSID clsid, const CATID& catid);

#endif  // SENDWELL_SRC_MODULE_COMPONENT_CATEGORY_H_
