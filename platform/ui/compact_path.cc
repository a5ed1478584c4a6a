#include "platform/ui/compact_path.h"

namespace ui {

std::string CompactPathToWidth(const std::string& path, int widthPixels,
                               const TextMeasure& measure) {
  if (measure(path) <= widthPixels) return path;
  static const std::string kEllipsis = "...";
  size_t slash = path.find_last_of("/\\");
  std::string file = slash == std::string::npos ? path : path.substr(slash);
  if (slash != std::string::npos) {
    for (size_t keep = slash; keep-- > 0;) {
      std::string candidate = path.substr(0, keep) + kEllipsis + file;
      if (measure(candidate) <= widthPixels) return candidate;
    }
  }
  for (size_t keep = file.size(); keep-- > 0;) {
    std::string candidate = file.substr(0, keep) + kEllipsis;
    if (measure(candidate) <= widthPixels) return candidate;
  }
  return kEllipsis;
}

}  // namespace ui
