#include "src/module/sendwell_app.h"

#include "platform/shell/file_system.h"
#include "platform/shell/temp_path.h"
#include "src/control/workspace_path.h"
#include "src/resources/module_resources.h"

BOOL CSendwellApp::InitInstance() {
  BOOL result = COleControlModule::InitInstance();
  std::string workspace = MakeWorkspacePath();
  if (!workspace.empty() && CreatePrivateDirectory(workspace) &&
      m_workspaceLock.Acquire(workspace)) {
    EmptyWorkspace();
    m_workspaceLock.Share();
  }
  return result;
}

int CSendwellApp::ExitInstance() {
  if (m_workspaceLock.TryExclusive()) EmptyWorkspace();
  m_workspaceLock.Release();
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
