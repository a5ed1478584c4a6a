// `sendwell-host --register MODULE` and `--unregister MODULE`: a module's
// self-registration, as regsvr32 runs it.
//
// COM is initialised, the module loaded and its DllRegisterServer (or
// DllUnregisterServer) called; the module is then unloaded again. Success
// is reported on stdout and gives exit code 0; a module that cannot be
// loaded, lacks the export or returns anything but S_OK is reported on
// stderr and gives 1; a failed self-registration names the registry file
// and, when one can be seen, why it cannot be written ("DllRegisterServer
// failed: 0x80040200 (...); registry file F: F's folder is not a folder").
#ifndef SENDWELL_HOST_MODULE_REGISTRATION_H_
#define SENDWELL_HOST_MODULE_REGISTRATION_H_

#include <string>

// Exit code of the command.
int RunModuleRegistration(const std::string& modulePath, bool unregister);

// Why the registry store at `path` cannot be read or written, as one
// phrase; "" when nothing can be seen to be wrong with it.
std::string RegistryProblem(const std::string& path);

// A module path as the dynamic loader should see it: relative paths are
// taken from the current folder, as a command line means them.
std::string ModulePathForLoading(const std::string& path);

#endif  // SENDWELL_HOST_MODULE_REGISTRATION_H_
