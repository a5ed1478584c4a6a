// CSendwellApp: the module object. Loading the module empties the
// workspace, and so does unloading it, when no other process of the module
// is using it (workspace_lock.h). Neither can fail the load.
#ifndef SENDWELL_SRC_MODULE_SENDWELL_APP_H_
#define SENDWELL_SRC_MODULE_SENDWELL_APP_H_

#include "platform/framework/ole_control_module.h"
#include "src/module/workspace_lock.h"

class CSendwellApp : public COleControlModule {
 public:
  BOOL InitInstance() override;
  int ExitInstance() override;
  const ModuleResources& Resources() const override;

 private:
  WorkspaceLock m_workspaceLock;
};

// Deletes every plain file in the workspace (read-only ones too) and the
// folders the system's own operations make there and in the inner-archive
// folder beside it, which only a process that died leaves behind; other
// folders and what they hold stay. A workspace or inner-archive folder that
// is not a private folder of this user (a symlink, someone else's folder)
// is left untouched. Callers hold the workspace alone (workspace_lock.h).
void EmptyWorkspace();

#endif  // SENDWELL_SRC_MODULE_SENDWELL_APP_H_
