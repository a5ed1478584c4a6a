// The module's resources as one constant set: string table, version block,
// type library, dialog templates and pictures.
#ifndef SENDWELL_SRC_RESOURCES_MODULE_RESOURCES_H_
#define SENDWELL_SRC_RESOURCES_MODULE_RESOURCES_H_

#include "platform/com/module_loader.h"
#include "platform/com/type_library.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/dialog_template.h"

const ModuleResources& SendwellResources();

// The pieces, for whoever needs one alone.
const TypeLibraryDescription& SendwellTypeLibrary();
const ui::DialogTemplate& PropPageDialog();
const ui::DialogTemplate& FileListDialog();
const ui::DialogTemplate& ZipStatusDialog();
const ui::DialogTemplate& XferStatusDialog();
const ui::DialogTemplate& StandbyDialog();
const ui::DialogTemplate& OverwritePromptDialog();
// What page scripts call the dialogs' controls.
const std::vector<DialogControlIds>& DialogControlNames();
const ui::Bitmap& SlotEmptyBitmap();
const ui::Bitmap& SlotFullBitmap();
const ui::Bitmap& SlotCursor();
const ui::Bitmap& ToolboxBitmap();
const ui::Bitmap& IconLarge();
const ui::Bitmap& IconSmall();

#endif  // SENDWELL_SRC_RESOURCES_MODULE_RESOURCES_H_
