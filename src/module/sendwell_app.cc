#include "src/module/sendwell_app.h"

#include "platform/shell/file_system.h"
#include "platform/shell/run_folder.h"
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

namespace {

// A process killed in mid-operation leaves these behind, holding copies of
// documents.
constexpr const char* kWorkspaceRunFolders[] = {kUploadFolderPrefix, kUnpackFolderPrefix};

// Removes the folders in `parent` whose names start with `prefix`, with
// the plain files in them; anything else inside keeps its folder, and a
// link is never entered.
void RemoveRunFolders(const std::string& parent, const std::string& prefix) {
  for (const std::string& name : ListFolder(parent)) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    RemoveFolderAndFiles(parent + name);
  }
}

}  // namespace

void EmptyWorkspace() {
  std::string workspace = MakeWorkspacePath();
  if (workspace.empty() || !CreatePrivateDirectory(workspace)) return;
  for (const std::string& name : ListFolder(workspace)) {
    std::string path = workspace + name;
    SetFileAttributesNormal(path);
    DeleteFile(path);
  }
  for (const char* prefix : kWorkspaceRunFolders) RemoveRunFolders(workspace, prefix);
  std::string inner = GetTempPath() + kInnerFolderName;
  auto info = FindFile(inner.substr(0, inner.size() - 1));
  if (info && info->isDirectory && CreatePrivateDirectory(inner)) {
    RemoveRunFolders(inner, kInnerRunPrefix);
  }
}
