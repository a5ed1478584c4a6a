// The shell's dropped-files list, as a window receives it when the user
// drops files from a file manager on it.
//
// The receiver queries the list and releases it with DragFinish exactly
// once. Paths come in the file manager's order.
#ifndef SENDWELL_PLATFORM_SHELL_DROP_FILES_H_
#define SENDWELL_PLATFORM_SHELL_DROP_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace ui {
class ControlWindow;
}

struct DropList {
  std::vector<std::string> paths;
};
using HDROP = DropList*;

constexpr uint32_t kDragQueryCount = 0xFFFFFFFF;

// With kDragQueryCount: the number of paths. Otherwise the length of path
// `index` without its terminator; the path is copied into `buffer` only
// when it fits `size` characters with the terminator (else `buffer` gets
// ""), so a caller never sees a cut path. 0 for an index out of range.
uint32_t DragQueryFile(HDROP drop, uint32_t index, char* buffer, uint32_t size);
void DragFinish(HDROP drop);
// Lets `window` receive dropped files.
void DragAcceptFiles(ui::ControlWindow* window, bool accept);

#endif  // SENDWELL_PLATFORM_SHELL_DROP_FILES_H_
