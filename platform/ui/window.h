// The window-system seam: windows as the system's dialogs and control see
// them, whichever backend draws them.
//
// A backend creates the windows; the framework's CDialog and COleControl
// receive their events through DialogEvents and ControlWindowEvents and act
// on them through DialogWindow and ControlWindow. Everything runs on the UI
// thread. A window object stays valid until its events' OnDestroy returns.
#ifndef SENDWELL_PLATFORM_UI_WINDOW_H_
#define SENDWELL_PLATFORM_UI_WINDOW_H_

#include <string>
#include <vector>

#include "platform/ui/bitmap.h"
#include "platform/ui/dialog_template.h"

namespace ui {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class WindowKind { kPage, kControl, kDialog, kMessageBox };

class Window {
 public:
  virtual ~Window() = default;
  virtual WindowKind kind() const = 0;
  virtual std::string title() const { return ""; }
};

// Standard dialog results and notification codes.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int BN_CLICKED = 0;
constexpr int LBN_SELCHANGE = 1;
constexpr int CBN_SELCHANGE = 1;
constexpr int EN_CHANGE = 0x300;

class DialogWindow : public Window {
 public:
  WindowKind kind() const override { return WindowKind::kDialog; }

  virtual std::string GetItemText(int id) = 0;
  virtual void SetItemText(int id, const std::string& text) = 0;
  virtual void EnableItem(int id, bool enable) = 0;
  virtual bool IsItemEnabled(int id) = 0;
  virtual void ShowItem(int id, bool show) = 0;
  virtual bool IsItemVisible(int id) = 0;
  // 0 unchecked, 1 checked.
  virtual void SetCheck(int id, int state) = 0;
  virtual int GetCheck(int id) = 0;
  virtual void SetFocus(int id) = 0;

  // List boxes and drop-down lists. Indexes count from 0; -1 is none.
  virtual int AddString(int id, const std::string& text) = 0;
  virtual void DeleteString(int id, int index) = 0;
  virtual void ResetContent(int id) = 0;
  virtual int GetCount(int id) = 0;
  virtual std::string GetString(int id, int index) = 0;
  virtual int GetCurSel(int id) = 0;
  virtual void SetCurSel(int id, int index) = 0;
  virtual void SetHorizontalExtent(int id, int pixels) = 0;

  // Progress bars.
  virtual void SetRange(int id, int low, int high) = 0;
  virtual void SetPos(int id, int pos) = 0;
  virtual int GetPos(int id) = 0;

  // The dialog on screen, in pixels; a control's client area in pixels.
  virtual Rect GetWindowRect() = 0;
  virtual void MoveWindow(const Rect& rect) = 0;
  virtual Rect GetItemClientRect(int id) = 0;
  // Up the window order without moving, resizing or making it topmost.
  virtual void BringToTop() = 0;
  // Repaints now, even inside a long handler.
  virtual void UpdateNow() = 0;

  virtual void SetTimer(int timerId, int periodMs) = 0;
  virtual void KillTimer(int timerId) = 0;
  // The modal loop returns `result` once the current handler returns.
  virtual void EndDialog(int result) = 0;
};

class DialogEvents {
 public:
  virtual ~DialogEvents() = default;
  virtual void OnDialogCreate(DialogWindow* window) = 0;
  // The controls exist and show the template's texts.
  virtual void OnDialogInit() = 0;
  // A button click, a selection change, Enter (the default or focused
  // button's id) or Escape (IDCANCEL).
  virtual void OnDialogCommand(int id, int notifyCode) = 0;
  virtual void OnDialogTimer(int timerId) = 0;
  virtual void OnDialogDestroy() = 0;
};

class ControlWindowEvents {
 public:
  virtual ~ControlWindowEvents() = default;
  // Draw the whole window into `canvas` (its size is the window's).
  virtual void OnWindowPaint(Bitmap& canvas) = 0;
  virtual void OnWindowLButtonUp(int x, int y) = 0;
  virtual void OnWindowMouseMove(int x, int y) = 0;
  // Files dropped from a file manager, in its order.
  virtual void OnWindowDropFiles(const std::vector<std::string>& paths) = 0;
  virtual void OnWindowDestroy() = 0;
};

// A child window of a page that the control draws into.
class ControlWindow : public Window {
 public:
  WindowKind kind() const override { return WindowKind::kControl; }
  virtual Window* parent() = 0;
  virtual int width() = 0;
  virtual int height() = 0;
  // Marks the window for repainting when the loop is next idle.
  virtual void Invalidate() = 0;
  // Repaints now if marked.
  virtual void Update() = 0;
  // The last painted picture.
  virtual const Bitmap& pixels() = 0;
  virtual void SetCursor(const Bitmap* cursor) = 0;
  virtual const Bitmap* cursor() = 0;
  virtual void BringToForeground() = 0;
  virtual bool AcceptsDrops() = 0;
  virtual void DragAcceptFiles(bool accept) = 0;
  // Where the window sits in its parent's client area, in pixels.
  virtual Rect RectInParent() = 0;
};

// The top-level window that stands for the web page.
class PageWindow : public Window {
 public:
  WindowKind kind() const override { return WindowKind::kPage; }
  virtual void SetBackground(COLORREF color) = 0;
  virtual COLORREF background() = 0;
  // Paints the page's background into `canvas`, whose top-left corner is at
  // (originX, originY) of the page: what erasing a child's background through
  // its parent draws.
  virtual void PaintBackground(Bitmap& canvas, int originX, int originY) = 0;
  virtual void Close() = 0;
  virtual bool closed() = 0;
  // Hides the window or shows it again, a page closed by its close box
  // included; the controls in it stay as they are.
  virtual void SetVisible(bool visible) = 0;
  // What title() gives from now on, and the frame shows.
  virtual void SetTitle(const std::string& title) = 0;
};

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_WINDOW_H_
