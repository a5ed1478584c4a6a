// WxControlWindow: a control's window on a page, a child window showing
// the pixels the control paints.
//
// The control paints into a picture of the window's size when the window
// has been invalidated and is next shown or read; the window shows that
// picture, the cursor the control sets, and reports mouse moves, left
// button releases and files dropped from a file manager. A real drop
// carries file URIs; their paths reach the control in the manager's order,
// after the drag has finished, as a posted message would. Created and
// destroyed by the backend; once destroyed nothing reaches the control.
// UI thread only.
#ifndef SENDWELL_PLATFORM_UI_WX_WX_CONTROL_WINDOW_H_
#define SENDWELL_PLATFORM_UI_WX_WX_CONTROL_WINDOW_H_

#include <wx/cursor.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ui/window.h"

class wxWindow;

namespace ui {

class WxPage;
class ControlCanvas;

class WxControlWindow final : public ControlWindow {
 public:
  WxControlWindow(WxPage* page, int width, int height, ControlWindowEvents* events);
  // Tells the control, then lets the wx window go.
  ~WxControlWindow() override;

  Window* parent() override;
  int width() override { return canvas_.width; }
  int height() override { return canvas_.height; }
  void Invalidate() override;
  void Update() override;
  const Bitmap& pixels() override;
  void SetCursor(const Bitmap* cursor) override;
  const Bitmap* cursor() override { return cursor_; }
  void BringToForeground() override;
  bool AcceptsDrops() override { return acceptsDrops_; }
  void DragAcceptFiles(bool accept) override { acceptsDrops_ = accept; }
  Rect RectInParent() override;

  // From the wx window, and from the scripted user.
  void Paint();
  void MouseMove(int x, int y);
  void LButtonUp(int x, int y);
  void Drop(const std::vector<std::string>& paths);
  wxWindow* widget() const;
  WxPage* page() const { return page_; }
  // The picture as last shown, for the wx window.
  const Bitmap& canvas() const { return canvas_; }

 private:
  void RenderIfDirty();

  WxPage* page_;
  ControlWindowEvents* events_;
  ControlCanvas* widget_;
  Bitmap canvas_;
  bool dirty_ = true;
  const Bitmap* cursor_ = nullptr;
  std::map<const Bitmap*, wxCursor> cursors_;
  bool acceptsDrops_ = false;
};

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_WX_WX_CONTROL_WINDOW_H_
