// The `ids` global: the control ids of a module's dialogs by name, so that a
// page script writes win.click(ids.FileList.Send) rather than the template's
// number (which still works).
//
//   ids.<dialog>.<control>    a number, as the module's resources name it
//
// The names come from the resources of the module that made a control: they
// appear when `new ActiveXObject` makes the first control of that module;
// until then `ids` is empty. The host keeps the object itself, so a script
// that gives the name `ids` to something else only loses sight of it.
#ifndef SENDWELL_HOST_IDS_BINDING_H_
#define SENDWELL_HOST_IDS_BINDING_H_

#include <duktape.h>

#include "platform/com/module_loader.h"

void InstallIdsBinding(duk_context* ctx);

// Adds the dialogs `resources` names; a name already present is replaced.
void AddControlIds(duk_context* ctx, const ModuleResources& resources);

#endif  // SENDWELL_HOST_IDS_BINDING_H_
