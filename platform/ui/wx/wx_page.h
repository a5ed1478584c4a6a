// WxPage: the page window, a top-level frame with the page's background
// that holds the control windows embedded in it.
//
// Controls are laid out from the top-left corner, past the margin a
// browser leaves round a page, left to right in the order they were
// embedded. Closing the frame (its close box) closes the page, unless a
// modal window is up, which must be answered first. A closed page is
// hidden at once and its frame destroyed once no control window and no
// modal window needs it. The object itself lives as long as the backend.
// UI thread only.
#ifndef SENDWELL_PLATFORM_UI_WX_WX_PAGE_H_
#define SENDWELL_PLATFORM_UI_WX_WX_PAGE_H_

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <string>
#include <vector>

#include "platform/ui/window.h"

namespace ui {

class WxBackend;
class WxControlWindow;

class WxPage final : public PageWindow {
 public:
  WxPage(WxBackend* backend, int width, int height);
  ~WxPage() override;

  void SetBackground(COLORREF color) override;
  COLORREF background() override { return background_; }
  void PaintBackground(Bitmap& canvas, int originX, int originY) override;
  void Close() override;
  bool closed() override { return closed_; }
  void SetVisible(bool visible) override;
  std::string title() const override;
  void SetTitle(const std::string& title) override;

  // Runs the loop until the page closes.
  void Run();
  // The panel control windows are children of; null once destroyed.
  wxWindow* client() const { return client_; }
  wxFrame* frame() const { return frame_; }
  // Where the next control goes, `width` wide.
  wxPoint PlaceControl(int width);
  void Attach(WxControlWindow* control) { controls_.push_back(control); }
  void Detach(WxControlWindow* control);
  // Destroys the frame of a closed page nobody needs any more.
  void DestroyIfUnused();

 private:
  WxBackend* backend_;
  wxFrame* frame_;
  wxPanel* client_;
  std::string title_;
  COLORREF background_ = 0xFFFFFF;
  bool closed_ = false;
  wxGUIEventLoop* loop_ = nullptr;
  int nextX_;
  std::vector<WxControlWindow*> controls_;
};

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_WX_WX_PAGE_H_
