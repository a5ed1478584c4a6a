#include "platform/ui/wx/drawn_controls.h"

#include <wx/settings.h>

#include <algorithm>

namespace ui {
namespace {

// Windows' block progress bar: blocks two thirds as wide as the bar is
// high, two pixels apart.
constexpr int kBlockGap = 2;
// Where a group box's caption starts, and the space around it.
constexpr int kGroupCaptionIndent = 8;
constexpr int kGroupCaptionPadding = 2;
// Space around a tab's caption.
constexpr int kTabPaddingX = 6;

wxColour Sys(wxSystemColour which) { return wxSystemSettings::GetColour(which); }

void DrawEtchedRect(wxDC& dc, const wxRect& r) {
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.SetPen(wxPen(Sys(wxSYS_COLOUR_BTNSHADOW)));
  dc.DrawRectangle(r.x, r.y, r.width - 1, r.height - 1);
  dc.SetPen(wxPen(Sys(wxSYS_COLOUR_BTNHIGHLIGHT)));
  dc.DrawLine(r.x + 1, r.y + 1, r.GetRight() - 1, r.y + 1);
  dc.DrawLine(r.x + 1, r.y + 1, r.x + 1, r.GetBottom() - 1);
  dc.DrawLine(r.x, r.GetBottom(), r.GetRight() + 1, r.GetBottom());
  dc.DrawLine(r.GetRight(), r.y, r.GetRight(), r.GetBottom());
}

void PaintStatic(wxDC& dc, const DrawnControl& c) {
  wxString text = ShownLabel(c.text, (c.style & kStyleNoPrefix) != 0);
  dc.SetTextForeground(Sys(c.enabled ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT));
  int lineHeight = dc.GetCharHeight();
  int y = c.rect.y;
  for (const wxString& line : WrapText(dc, text, c.rect.width)) {
    if (y >= c.rect.GetBottom() + 1) break;
    int width = dc.GetTextExtent(line).GetWidth();
    int x = c.rect.x;
    if (c.style & kStyleCenter) {
      x += (c.rect.width - width) / 2;
    } else if (c.style & kStyleRight) {
      x += c.rect.width - width;
    }
    dc.DrawText(line, x, y);
    y += lineHeight;
  }
}

void PaintGroupBox(wxDC& dc, const DrawnControl& c, const wxColour& background) {
  wxString caption = ShownLabel(c.text, false);
  int half = dc.GetCharHeight() / 2;
  wxRect frame(c.rect.x, c.rect.y + half, c.rect.width, c.rect.height - half);
  DrawEtchedRect(dc, frame);
  if (caption.empty()) return;
  wxSize size = dc.GetTextExtent(caption);
  int x = c.rect.x + kGroupCaptionIndent;
  int maxWidth = c.rect.width - 2 * kGroupCaptionIndent;
  int width = std::min(size.GetWidth() + 2 * kGroupCaptionPadding, std::max(maxWidth, 0));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(background));
  dc.DrawRectangle(x, c.rect.y, width, size.GetHeight());
  dc.SetTextForeground(Sys(c.enabled ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT));
  dc.DrawText(caption, x + kGroupCaptionPadding, c.rect.y);
}

void PaintProgress(wxDC& dc, const DrawnControl& c) {
  const wxRect& r = c.rect;
  dc.SetPen(wxPen(Sys(wxSYS_COLOUR_BTNSHADOW)));
  dc.SetBrush(wxBrush(Sys(wxSYS_COLOUR_WINDOW)));
  dc.DrawRectangle(r);
  wxRect inner = wxRect(r).Deflate(2);
  if (inner.width <= 0 || inner.height <= 0 || c.high <= c.low) return;
  int span = c.high - c.low;
  int filled = static_cast<int>(static_cast<long long>(std::clamp(c.pos, c.low, c.high) - c.low) *
                                inner.width / span);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(Sys(wxSYS_COLOUR_HIGHLIGHT)));
  if (c.style & kStyleSmooth) {
    dc.DrawRectangle(inner.x, inner.y, filled, inner.height);
    return;
  }
  int block = std::max(inner.height * 2 / 3, 1);
  for (int x = 0; x < filled; x += block + kBlockGap) {
    dc.DrawRectangle(inner.x + x, inner.y, std::min(block, inner.width - x), inner.height);
  }
}

void PaintTabStrip(wxDC& dc, const DrawnControl& c, const wxColour& background) {
  int header = dc.GetCharHeight() + 6;
  wxRect body(c.rect.x, c.rect.y + header - 1, c.rect.width, c.rect.height - header + 1);
  DrawEtchedRect(dc, body);
  int x = c.rect.x + 2;
  for (size_t i = 0; i < c.tabs.size(); ++i) {
    wxString caption = ShownLabel(c.tabs[i], false);
    int width = dc.GetTextExtent(caption).GetWidth() + 2 * kTabPaddingX;
    bool selected = static_cast<int>(i) == c.selection;
    int top = c.rect.y + (selected ? 0 : 2);
    wxRect tab(x - (selected ? 2 : 0), top, width + (selected ? 4 : 0), header - (top - c.rect.y));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(background));
    dc.DrawRectangle(tab.x, tab.y, tab.width, tab.height + (selected ? 1 : 0));
    dc.SetPen(wxPen(Sys(wxSYS_COLOUR_BTNHIGHLIGHT)));
    dc.DrawLine(tab.x, tab.GetBottom(), tab.x, tab.y);
    dc.DrawLine(tab.x, tab.y, tab.GetRight(), tab.y);
    dc.SetPen(wxPen(Sys(wxSYS_COLOUR_BTNSHADOW)));
    dc.DrawLine(tab.GetRight(), tab.y + 1, tab.GetRight(), tab.GetBottom() + 1);
    dc.SetTextForeground(Sys(c.enabled ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT));
    dc.DrawText(caption, tab.x + (tab.width - width) / 2 + kTabPaddingX, tab.y + 3);
    x += width;
  }
}

}  // namespace

wxString ShownLabel(const std::string& text, bool noPrefix) {
  wxString label = wxString::FromUTF8(text);
  if (noPrefix) return label;
  wxString shown;
  for (size_t i = 0; i < label.length(); ++i) {
    if (label[i] == '&' && i + 1 < label.length()) ++i;
    shown += label[i];
  }
  return shown;
}

std::vector<wxString> WrapText(const wxDC& dc, const wxString& text, int width) {
  std::vector<wxString> lines;
  auto fits = [&](const wxString& s) { return dc.GetTextExtent(s).GetWidth() <= width; };
  size_t start = 0;
  while (start <= text.length()) {
    size_t end = text.find('\n', start);
    wxString paragraph = text.substr(start, end == wxString::npos ? wxString::npos : end - start);
    paragraph.Replace("\r", "");
    wxString line;
    size_t i = 0;
    while (i < paragraph.length()) {
      size_t space = paragraph.find(' ', i);
      wxString word = paragraph.substr(i, space == wxString::npos ? wxString::npos : space - i);
      wxString candidate = line.empty() ? word : line + " " + word;
      if (fits(candidate)) {
        line = candidate;
      } else {
        if (!line.empty()) lines.push_back(line);
        line.clear();
        // Too long for a line of its own: broken between characters.
        while (!word.empty() && !fits(word)) {
          size_t keep = word.length() - 1;
          while (keep > 1 && !fits(word.substr(0, keep))) --keep;
          lines.push_back(word.substr(0, keep));
          word = word.substr(keep);
        }
        line = word;
      }
      i = space == wxString::npos ? paragraph.length() : space + 1;
    }
    lines.push_back(line);
    if (end == wxString::npos) break;
    start = end + 1;
  }
  return lines;
}

void PaintDrawnControl(wxDC& dc, const DrawnControl& control, const wxColour& background) {
  dc.SetClippingRegion(control.rect);
  switch (control.kind) {
    case ControlKind::kStatic:
      PaintStatic(dc, control);
      break;
    case ControlKind::kGroupBox:
      PaintGroupBox(dc, control, background);
      break;
    case ControlKind::kProgress:
      PaintProgress(dc, control);
      break;
    case ControlKind::kTab:
      PaintTabStrip(dc, control, background);
      break;
    default:
      break;
  }
  dc.DestroyClippingRegion();
}

}  // namespace ui
