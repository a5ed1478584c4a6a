// CSendwellCtrl's window: how it paints and what the mouse does to it.
#include <algorithm>

#include "platform/shell/drop_files.h"
#include "src/control/sendwell_ctrl.h"
#include "src/resources/resource_ids.h"

namespace {
// The slot pictures' see-through colour.
constexpr uint32_t kTransparentRed = 0xFF0000;
}  // namespace

int CSendwellCtrl::OnCreate() {
  if (COleControl::OnCreate() == -1) return -1;
  m_dropTarget.Register(window());
  DragAcceptFiles(window(), true);
  return 0;
}

// The page paints its own background into the control at the matching place.
BOOL CSendwellCtrl::OnEraseBkgnd(ui::Bitmap& dc) {
  ui::Window* parent = window() ? window()->parent() : nullptr;
  if (parent != nullptr && parent->kind() == ui::WindowKind::kPage) {
    ui::Rect place = window()->RectInParent();
    static_cast<ui::PageWindow*>(parent)->PaintBackground(dc, place.left, place.top);
  }
  return FALSE;
}

void CSendwellCtrl::OnDraw(ui::Bitmap& dc, const ui::Rect& bounds, const ui::Rect& invalid) {
  uint32_t back = ui::PixelFromColorRef(m_backColor);
  for (int y = std::max(invalid.top, 0); y < std::min(invalid.bottom, dc.height); ++y) {
    for (int x = std::max(invalid.left, 0); x < std::min(invalid.right, dc.width); ++x) {
      dc.at(x, y) = back;
    }
  }
  const ui::Bitmap* slot = AfxFindBitmap(m_fileQueue.empty() ? IDB_SLOT_EMPTY : IDB_SLOT_FULL);
  if (slot == nullptr || slot->width == 0) return;
  // Centred where it fits, else from the corner, cut to the control; drawn
  // from the window's own origin.
  int width = bounds.width();
  int height = bounds.height();
  int left = slot->width <= width ? (width - slot->width) / 2 : 0;
  int top = slot->height <= height ? (height - slot->height) / 2 : 0;
  int drawnWidth = std::min(slot->width, width);
  int drawnHeight = std::min(slot->height, height);
  for (int y = 0; y < drawnHeight && top + y < dc.height; ++y) {
    for (int x = 0; x < drawnWidth && left + x < dc.width; ++x) {
      uint32_t pixel = slot->at(x, y);
      if (pixel != kTransparentRed) dc.at(left + x, top + y) = pixel;
    }
  }
}

void CSendwellCtrl::OnLButtonUp(int x, int y) {
  COleControl::OnLButtonUp(x, y);
  ShowFileList();
}

void CSendwellCtrl::OnMouseMove(int x, int y) {
  if (window()) window()->SetCursor(AfxFindCursor(IDC_SLOT_CURSOR));
  COleControl::OnMouseMove(x, y);
}
