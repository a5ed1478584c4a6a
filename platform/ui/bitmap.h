// Pixel pictures: resource bitmaps, cursors, icons, and what a control
// window has drawn. Pixels are 0x00RRGGBB, row by row from the top.
#ifndef SENDWELL_PLATFORM_UI_BITMAP_H_
#define SENDWELL_PLATFORM_UI_BITMAP_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ui {

using COLORREF = uint32_t;  // 0x00BBGGRR, as pages and the control speak of colours

constexpr uint32_t PixelFromColorRef(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Where a picture is see-through (cursors).
constexpr uint32_t kTransparentPixel = 0xFF000000;

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  int hotspotX = 0;  // cursors only
  int hotspotY = 0;

  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Reads a picture kept as XPM text (the lines of the XPM array); "None"
// becomes kTransparentPixel and the optional hot spot is kept. False when
// the text is not XPM this reader understands.
bool ParseXpm(const char* const* lines, size_t count, Bitmap* out);

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_BITMAP_H_
