// The page gives the control's background as an HTML colour text, #RRGGBB.
#ifndef SENDWELL_SRC_CONTROL_BKGD_COLOR_H_
#define SENDWELL_SRC_CONTROL_BKGD_COLOR_H_

#include <string>

#include "platform/ui/bitmap.h"

// Removes every "#" from `text` (the property keeps the stripped text) and
// reads the colour from it: the last two characters, the two from the third
// on and the first two, in that order, as one hexadecimal number that stops
// at the first non-digit. Shorter texts give shorter pieces; no digits give
// black. So #RRGGBB is red RR, green GG, blue BB.
ui::COLORREF ConvertBkgd(std::string& text);

#endif  // SENDWELL_SRC_CONTROL_BKGD_COLOR_H_
