#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "platform/ui/bitmap.h"

namespace ui {

bool ParseXpm(const char* const* lines, size_t count, Bitmap* out) {
  if (count == 0) return false;
  std::istringstream header(lines[0]);
  int width = 0, height = 0, colors = 0, perPixel = 0;
  header >> width >> height >> colors >> perPixel;
  if (!header || width <= 0 || height <= 0 || colors <= 0 || perPixel <= 0 ||
      count < static_cast<size_t>(1 + colors + height)) {
    return false;
  }
  int hotX = 0, hotY = 0;
  if (header >> hotX >> hotY) {
    out->hotspotX = hotX;
    out->hotspotY = hotY;
  }
  std::map<std::string, uint32_t> palette;
  for (int i = 0; i < colors; ++i) {
    std::string line = lines[1 + i];
    if (line.size() < static_cast<size_t>(perPixel) + 4) return false;
    std::string key = line.substr(0, perPixel);
    std::string value = line.substr(line.rfind(' ') + 1);
    if (line.find(" c ", perPixel) == std::string::npos) return false;
    if (value == "None") {
      palette[key] = kTransparentPixel;
    } else if (value.size() == 7 && value[0] == '#') {
      palette[key] = static_cast<uint32_t>(strtoul(value.c_str() + 1, nullptr, 16));
    } else {
      return false;
    }
  }
  out->width = width;
  out->height = height;
  out->pixels.assign(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    const char* row = lines[1 + colors + y];
    if (strlen(row) != static_cast<size_t>(width * perPixel)) return false;
    for (int x = 0; x < width; ++x) {
      auto it = palette.find(std::string(row + x * perPixel, perPixel));
      if (it == palette.end()) return false;
      out->at(x, y) = it->second;
    }
  }
  return true;
}

}  // namespace ui
