// Where the control and the module keep their working files.
#ifndef SENDWELL_SRC_CONTROL_WORKSPACE_PATH_H_
#define SENDWELL_SRC_CONTROL_WORKSPACE_PATH_H_

#include <string>

// Fixed buffers of the system hold paths of at most this many characters,
// the terminator included.
constexpr size_t kMaxPath = 260;

// The user's temporary directory followed by "Kelmarsh/": the same for
// every control and for the module. "" when there is no safe temporary
// directory or the path would not fit kMaxPath; callers then have no
// workspace and write nothing.
std::string MakeWorkspacePath();

#endif  // SENDWELL_SRC_CONTROL_WORKSPACE_PATH_H_
