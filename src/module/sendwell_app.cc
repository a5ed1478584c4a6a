#include "src/module/sendwell_app.h"

#include "platform/shell/file_system.h"
#include "platform/shell/temp_path.h"
#include "src/control/workspace_path.h"
#include "src/resources/module_resources.h"

BOOL CSendwellApp::InitInstance() {
  BOOL result = COleControlModule::InitInstance();
  EmptyWorkspace();
  return result;
}

int CSendwellApp::ExitInstance() {
  EmptyWorkspace();
  return COleControlModule::ExitInstance();
}

const ModuleResources& CSendwellApp::Resources() const { return SendwellResources(); }

void EmptyWorkspace() {
  std::string workspace = MakeWorkspacePath();
  if (workspace.empty() || !CreatePrivateDirectory(workspace)) return;
  for (const std::string& name : ListFolder(workspace)) {
    std::string path = workspace + name;
    SetFileAttributesNormal(path);
    DeleteFile(path);
  }
}
