// sendwell-host: the container a web page used to be. It registers the
// control's module, describes it, and runs page scripts against it.
#include <cstdio>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/module_about.h"
#include "host/module_registration.h"
#include "host/page_backend.h"
#include "host/script_host.h"
#include "platform/ui/scripted_user.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  HostCommand command;
  std::string error;
  if (!ParseCommandLine(args, &command, &error)) {
    fprintf(stderr, "sendwell-host: %s\n%s", error.c_str(), kHostUsage);
    return kExitUsage;
  }
  switch (command.mode) {
    case HostCommand::Mode::kHelp:
      fputs(kHostUsage, stdout);
      return kExitSuccess;
    case HostCommand::Mode::kVersion:
      printf("sendwell-host %s\n", SENDWELL_VERSION);
      return kExitSuccess;
    case HostCommand::Mode::kRegister:
      return RunModuleRegistration(command.modulePath, false);
    case HostCommand::Mode::kUnregister:
      return RunModuleRegistration(command.modulePath, true);
    case HostCommand::Mode::kAbout:
      return RunModuleAbout(command.modulePath);
    case HostCommand::Mode::kRunScript:
      break;
  }
  PageBackend backend = ChoosePageBackend(command.headless);
  // A run with windows lasts as long as its person: what the script prints
  // is shown line by line, not when the run ends.
  if (backend == PageBackend::kWindows) setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!InstallPageBackend(backend, &error)) {
    fprintf(stderr, "sendwell-host: %s\n", error.c_str());
    return kExitScriptFailed;
  }
  if (command.trace) {
    ui::GetUser().SetTrace([](const std::string& line) { fprintf(stderr, "%s\n", line.c_str()); });
  }
  int code;
  {
    ScriptHost host(command.scriptPath, command.scriptArgs);
    code = host.Run();
  }
  RemovePageBackend();
  return code;
}
