// Pixel pictures: resource bitmaps, cursors, icons, and what a control
// window has drawn. Pixels are 0x00RRGGBB, row by row from the top.
#ifndef SENDWELL_PLATFORM_UI_BITMAP_H_
#define SENDWELL_PLATFORM_UI_BITMAP_H_

#include <cstdint>
#include <vector>

namespace ui {

using COLORREF = uint32_t;  // 0x00BBGGRR, as pages and the control speak of colours

constexpr uint32_t PixelFromColorRef(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  int hotspotX = 0;  // cursors only
  int hotspotY = 0;

  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_BITMAP_H_
