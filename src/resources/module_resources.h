// The module's resources as one constant set: string table, version block,
// type library, dialog templates and pictures.
#ifndef SENDWELL_SRC_RESOURCES_MODULE_RESOURCES_H_
#define SENDWELL_SRC_RESOURCES_MODULE_RESOURCES_H_

#include "platform/com/module_loader.h"
#include "platform/com/type_library.h"
#include "platform/ui/dialog_template.h"

const ModuleResources& SendwellResources();

// The pieces, for whoever needs one alone.
const TypeLibraryDescription& SendwellTypeLibrary();
const ui::DialogTemplate& PropPageDialog();

#endif  // SENDWELL_SRC_RESOURCES_MODULE_RESOURCES_H_
