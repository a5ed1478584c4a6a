/*
 * Turns the page's #RRGGBB background text into a COLORREF by putting the digit pairs in reverse
 * order, so blue comes first.
 */
#include "src/control/bkgd_color.h"

#include <algorithm>

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Substring helpers that cut short instead of failing past the end.
std::string Left(const std::string& s, size_t n) { return s.substr(0, std::min(n, s.size())); }
std::string Right(const std::string& s, size_t n) {
  return s.substr(s.size() - std::min(n, s.size()));
}
std::string Mid(const std::string& s, size_t first, size_t n) {
  return first >= s.size() ? "" : s.substr(first, n);
}

}  // namespace

ui::COLORREF ConvertBkgd(std::string& text) {
  text.erase(std::remove(text.begin(), text.end(), '#'), text.end());
  // For "336699" this gives "99" + "66" + "33" = "996633", so the result is 0x996633.
  std::string digits = Right(text, 2) + Mid(text, 2, 2) + Left(text, 2);
  ui::COLORREF color = 0;
  for (char c : digits) {
    int v = HexValue(c);
    if (v < 0) break;
    // Each digit shifts the value by 4 bits; at most six digits arrive, so it stays within 24
    // bits.
    color = color * 16 + static_cast<ui::COLORREF>(v);
  }
  return color;
}
