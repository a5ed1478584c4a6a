// The controls a template dialog paints on its own background rather than
// as native widgets: static text, group boxes, progress bars and the tab
// strip of a property frame.
//
// Painted this way they fill exactly their template rectangles, lie under
// the native controls placed over them (a group box around its radio
// buttons), wrap and align text as Windows statics do, and a progress bar
// fills its whole rectangle instead of GTK's thin line. Pure functions of
// what they are given; UI thread only.
#ifndef SENDWELL_PLATFORM_UI_WX_DRAWN_CONTROLS_H_
#define SENDWELL_PLATFORM_UI_WX_DRAWN_CONTROLS_H_

#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/dialog_template.h"

namespace ui {

struct DrawnControl {
  ControlKind kind = ControlKind::kStatic;
  uint32_t style = 0;
  wxRect rect;
  std::string text;
  bool enabled = true;
  int low = 0, high = 100, pos = 0;  // progress bars
  std::vector<std::string> tabs;     // the tab strip
  int selection = -1;
};

// Draws `control` with the dc's font over `background`.
void PaintDrawnControl(wxDC& dc, const DrawnControl& control, const wxColour& background);

// A label as shown: "&x" marks a mnemonic and "&&" is one "&", unless the
// control shows prefixes as they are.
wxString ShownLabel(const std::string& text, bool noPrefix);

// Lines of `text` broken at its line breaks and between words to fit
// `width`; a word longer than a line is broken between characters.
std::vector<wxString> WrapText(const wxDC& dc, const wxString& text, int width);

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_WX_DRAWN_CONTROLS_H_
