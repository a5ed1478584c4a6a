/*
 * Appends the workspace folder to the temporary directory, returning "" when the base or the
 * result reaches kMaxPath.
 */
#include "src/control/workspace_path.h"

#include "platform/shell/file_system.h"
#include "platform/shell/temp_path.h"

namespace {
constexpr char kWorkspaceFolder[] = "Kelmarsh/";
}  // namespace

std::string MakeWorkspacePath() {
  std::string path = GetTempPath();
  if (path.empty() || path.size() >= kMaxPath) return "";
  if (path.back() != '/') path += '/';
  path += kWorkspaceFolder;
  return path.size() < kMaxPath ? path : "";
}
