// Shortening a path with an ellipsis to a pixel width, as the shell does:
// keep the start of the path and the whole file name, drop the middle; when
// even "..." and the file name do not fit, cut the file name and end it with
// "...". Both backends use this with their own text measure.
#ifndef SENDWELL_PLATFORM_UI_COMPACT_PATH_H_
#define SENDWELL_PLATFORM_UI_COMPACT_PATH_H_

#include <functional>
#include <string>

namespace ui {

using TextMeasure = std::function<int(const std::string& text)>;

std::string CompactPathToWidth(const std::string& path, int widthPixels,
                               const TextMeasure& measure);

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_COMPACT_PATH_H_
