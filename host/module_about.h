// `sendwell-host --about MODULE`: what a module says about itself, read
// from the resources it announces when it loads: its string table, its
// version block and its type library (interfaces and coclasses with their
// help strings; members with DISPIDs, kinds, types and parameter names).
#ifndef SENDWELL_HOST_MODULE_ABOUT_H_
#define SENDWELL_HOST_MODULE_ABOUT_H_

#include <string>

#include "platform/com/module_loader.h"

// The text --about prints for `resources`.
std::string DescribeModuleResources(const ModuleResources& resources);

// Loads the module, prints its description on stdout and unloads it.
// Exit code 0, or 1 with the reason on stderr.
int RunModuleAbout(const std::string& modulePath);

#endif  // SENDWELL_HOST_MODULE_ABOUT_H_
