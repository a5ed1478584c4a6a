// The module's pictures, kept as XPM files beside this one (drawn by
// artwork/draw_artwork.py) and read once, when first asked for.
#include "platform/ui/bitmap.h"
#include "src/resources/module_resources.h"

namespace {

#include "src/resources/artwork/sendwell_icon_16.xpm"
#include "src/resources/artwork/sendwell_icon_32.xpm"
#include "src/resources/artwork/slot_cursor.xpm"
#include "src/resources/artwork/slot_empty.xpm"
#include "src/resources/artwork/slot_full.xpm"
#include "src/resources/artwork/toolbox.xpm"

// N is deduced from the included XPM array, so the parser gets that array's exact number of
// strings without a separate count.
template <size_t N>
ui::Bitmap Read(const char* const (&xpm)[N]) {
  ui::Bitmap bitmap;
  ui::ParseXpm(xpm, N, &bitmap);
  return bitmap;
}

}  // namespace

const ui::Bitmap& SlotEmptyBitmap() {
  // A function-local static: the XPM is parsed on the first call only, the language serialises
  // that first initialisation, and the returned reference stays valid for the rest of the program;
  // each accessor below works the same way.
  static const ui::Bitmap bitmap = Read(slot_empty_xpm);
  return bitmap;
}

const ui::Bitmap& SlotFullBitmap() {
  static const ui::Bitmap bitmap = Read(slot_full_xpm);
  return bitmap;
}

const ui::Bitmap& SlotCursor() {
  static const ui::Bitmap bitmap = Read(slot_cursor_xpm);
  return bitmap;
}

const ui::Bitmap& ToolboxBitmap() {
  static const ui::Bitmap bitmap = Read(toolbox_xpm);
  return bitmap;
}

const ui::Bitmap& IconLarge() {
  static const ui::Bitmap bitmap = Read(sendwell_icon_32_xpm);
  return bitmap;
}

const ui::Bitmap& IconSmall() {
  static const ui::Bitmap bitmap = Read(sendwell_icon_16_xpm);
  return bitmap;
}
