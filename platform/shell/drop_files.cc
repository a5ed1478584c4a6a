#include "platform/shell/drop_files.h"

#include <cstring>

#include "platform/ui/window.h"

uint32_t DragQueryFile(HDROP drop, uint32_t index, char* buffer, uint32_t size) {
  if (drop == nullptr) return 0;
  if (index == kDragQueryCount) return static_cast<uint32_t>(drop->paths.size());
  if (index >= drop->paths.size()) return 0;
  const std::string& path = drop->paths[index];
  if (buffer != nullptr && size > 0) {
    if (path.size() < size && path.find('\0') == std::string::npos) {
      memcpy(buffer, path.c_str(), path.size() + 1);
    } else {
      buffer[0] = '\0';
    }
  }
  return static_cast<uint32_t>(path.size());
}

void DragFinish(HDROP drop) { delete drop; }

void DragAcceptFiles(ui::ControlWindow* window, bool accept) {
  if (window != nullptr) window->DragAcceptFiles(accept);
}
