// Where the control and the module keep their working files.
#ifndef SENDWELL_SRC_CONTROL_WORKSPACE_PATH_H_
#define SENDWELL_SRC_CONTROL_WORKSPACE_PATH_H_

#include <string>

// Folders of one operation each (a PrivateRunFolder): the upload's and the
// download's in the workspace, packing's in the inner-archive folder beside
// it. Only a process that died leaves one behind.
constexpr char kUploadFolderPrefix[] = "upload.";
constexpr char kUnpackFolderPrefix[] = "unpack.";
constexpr char kInnerFolderName[] = "Vaultry/";
constexpr char kInnerRunPrefix[] = "run.";

// The user's temporary directory followed by "Kelmarsh/": the same for
// every control and for the module. "" when there is no safe temporary
// directory or the path would not fit kMaxPath; callers then have no
// workspace and write nothing.
std::string MakeWorkspacePath();

#endif  // SENDWELL_SRC_CONTROL_WORKSPACE_PATH_H_
