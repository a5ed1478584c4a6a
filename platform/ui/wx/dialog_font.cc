#include "platform/ui/wx/dialog_font.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

namespace ui {
namespace {

constexpr char kTemplateFace[] = "MS Sans Serif";
constexpr char kMappedFace[] = "Liberation Sans";
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Rounds a * b / c to the nearest, halves away from zero, as Windows does.
int MulDiv(int a, int b, int c) {
  long long product = static_cast<long long>(a) * b;
  long long half = c / 2;
  return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

wxFont DialogFont(const std::string& face, int pointSize) {
  std::string mapped = face == kTemplateFace || face.empty() ? kMappedFace : face;
  return wxFont(wxFontInfo(pointSize > 0 ? pointSize : 8).FaceName(wxString::FromUTF8(mapped)));
}

int DialogUnits::ToPixelsX(int units) const { return MulDiv(units, baseX, 4); }
int DialogUnits::ToPixelsY(int units) const { return MulDiv(units, baseY, 8); }

DialogUnits MeasureDialogUnits(const wxFont& font) {
  wxBitmap scratch(1, 1);
  wxMemoryDC dc(scratch);
  dc.SetFont(font);
  wxCoord width = 0, height = 0;
  dc.GetTextExtent(kLetters, &width, &height);
  DialogUnits units;
  units.baseX = (width / 26 + 1) / 2;
  units.baseY = dc.GetCharHeight();
  return units;
}

int TextWidth(const wxFont& font, const std::string& text) {
  wxBitmap scratch(1, 1);
  wxMemoryDC dc(scratch);
  dc.SetFont(font);
  return dc.GetTextExtent(wxString::FromUTF8(text)).GetWidth();
}

}  // namespace ui
