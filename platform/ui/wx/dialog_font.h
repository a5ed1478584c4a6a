// The font of a dialog template and the dialog units it defines.
//
// Templates name "MS Sans Serif" 8 point; that face is mapped to
// Liberation Sans, whose metrics give the same dialog units (6 by 13 pixels
// for 4 by 8 units at 96 dots per inch). Dialog units are measured from the
// font as Windows measures them: the average width of the 52 Latin letters
// and the character height. UI thread only, after StartWx.
#ifndef SENDWELL_PLATFORM_UI_WX_DIALOG_FONT_H_
#define SENDWELL_PLATFORM_UI_WX_DIALOG_FONT_H_

#include <wx/font.h>

#include <string>

namespace ui {

wxFont DialogFont(const std::string& face, int pointSize);

// Dialog units of one font, and pixel lengths from them.
struct DialogUnits {
  int baseX = 0;  // pixels per 4 horizontal units
  int baseY = 0;  // pixels per 8 vertical units
  int ToPixelsX(int units) const;
  int ToPixelsY(int units) const;
};

DialogUnits MeasureDialogUnits(const wxFont& font);

// The width of `text` drawn in `font`, in pixels.
int TextWidth(const wxFont& font, const std::string& text);

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_WX_DIALOG_FONT_H_
