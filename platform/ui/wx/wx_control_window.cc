#include "platform/ui/wx/wx_control_window.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dnd.h>
#include <wx/image.h>
#include <wx/window.h>

#include "platform/ui/wx/wx_page.h"

namespace ui {

// The wx side of a control window. It outlives its owner when the owner
// goes from inside one of its handlers; a canvas without an owner does
// nothing.
class ControlCanvas final : public wxWindow {
 public:
  ControlCanvas(wxWindow* parent, const wxPoint& at, const wxSize& size, WxControlWindow* owner)
      : wxWindow(parent, wxID_ANY, at, size, wxBORDER_NONE), owner_(owner) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      Handle([&] { owner_->Paint(); });
      if (owner_ != nullptr) DrawCanvas(dc, owner_->canvas());
    });
    Bind(wxEVT_MOTION,
         [this](wxMouseEvent& e) { Handle([&] { owner_->MouseMove(e.GetX(), e.GetY()); }); });
    Bind(wxEVT_LEFT_UP,
         [this](wxMouseEvent& e) { Handle([&] { owner_->LButtonUp(e.GetX(), e.GetY()); }); });
  }

  // The owner is going: after the current handler, if inside one.
  void Release() {
    owner_ = nullptr;
    Hide();
    if (depth_ > 0) {
      wxTheApp->ScheduleForDestruction(this);
    } else {
      Destroy();
    }
  }

  // Runs `fn` for the owner, if it is still there.
  template <class F>
  void Handle(F fn) {
    if (owner_ == nullptr) return;
    ++depth_;
    fn();
    --depth_;
  }

  WxControlWindow* owner() const { return owner_; }

 private:
  static void DrawCanvas(wxDC& dc, const Bitmap& canvas) {
    if (canvas.width <= 0 || canvas.height <= 0) return;
    wxImage image(canvas.width, canvas.height, false);
    unsigned char* rgb = image.GetData();
    for (uint32_t pixel : canvas.pixels) {
      *rgb++ = (pixel >> 16) & 0xFF;
      *rgb++ = (pixel >> 8) & 0xFF;
      *rgb++ = pixel & 0xFF;
    }
    dc.DrawBitmap(wxBitmap(image), 0, 0);
  }

  WxControlWindow* owner_;
  int depth_ = 0;
};

namespace {

// Files dropped from a file manager; only while the control accepts drops.
class ControlDropTarget final : public wxFileDropTarget {
 public:
  explicit ControlDropTarget(ControlCanvas* canvas) : canvas_(canvas) {}

  wxDragResult OnEnter(wxCoord, wxCoord, wxDragResult suggested) override {
    return Accepting() ? suggested : wxDragNone;
  }
  wxDragResult OnDragOver(wxCoord, wxCoord, wxDragResult suggested) override {
    return Accepting() ? suggested : wxDragNone;
  }
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
    if (!Accepting()) return false;
    std::vector<std::string> paths;
    for (const wxString& file : files) paths.push_back(file.utf8_string());
    // Delivered once the drag is over, so that the control may open a modal
    // dialog without holding up the file manager.
    canvas_->CallAfter(
        [canvas = canvas_, paths] { canvas->Handle([&] { canvas->owner()->Drop(paths); }); });
    return true;
  }

 private:
  bool Accepting() const { return canvas_->owner() != nullptr && canvas_->owner()->AcceptsDrops(); }
  ControlCanvas* canvas_;
};

wxCursor CursorOf(const Bitmap& picture) {
  wxImage image(picture.width, picture.height, false);
  image.InitAlpha();
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      uint32_t pixel = picture.at(x, y);
      bool clear = pixel == kTransparentPixel;
      image.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
      image.SetAlpha(x, y, clear ? 0 : 255);
    }
  }
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, picture.hotspotX);
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, picture.hotspotY);
  return wxCursor(image);
}

}  // namespace

WxControlWindow::WxControlWindow(WxPage* page, int width, int height, ControlWindowEvents* events)
    : page_(page), events_(events) {
  canvas_.width = width;
  canvas_.height = height;
  canvas_.pixels.assign(static_cast<size_t>(width) * height, 0xFFFFFF);
  widget_ =
      new ControlCanvas(page->client(), page->PlaceControl(width), wxSize(width, height), this);
  widget_->SetDropTarget(new ControlDropTarget(widget_));
  page_->Attach(this);
}

WxControlWindow::~WxControlWindow() {
  page_->Detach(this);
  ControlWindowEvents* events = events_;
  events_ = nullptr;
  widget_->Release();
  events->OnWindowDestroy();
}

Window* WxControlWindow::parent() { return page_; }

wxWindow* WxControlWindow::widget() const { return widget_; }

void WxControlWindow::Invalidate() {
  dirty_ = true;
  widget_->Refresh(false);
}

void WxControlWindow::RenderIfDirty() {
  if (!dirty_ || events_ == nullptr) return;
  dirty_ = false;
  events_->OnWindowPaint(canvas_);
}

void WxControlWindow::Update() {
  RenderIfDirty();
  widget_->Refresh(false);
  widget_->Update();
}

const Bitmap& WxControlWindow::pixels() {
  RenderIfDirty();
  return canvas_;
}

void WxControlWindow::Paint() { RenderIfDirty(); }

void WxControlWindow::SetCursor(const Bitmap* cursor) {
  cursor_ = cursor;
  if (cursor == nullptr || cursor->width <= 0) {
    widget_->SetCursor(wxNullCursor);
    return;
  }
  auto it = cursors_.find(cursor);
  if (it == cursors_.end()) it = cursors_.emplace(cursor, CursorOf(*cursor)).first;
  widget_->SetCursor(it->second);
}

void WxControlWindow::BringToForeground() {
  if (page_->frame() != nullptr) page_->frame()->Raise();
}

Rect WxControlWindow::RectInParent() {
  wxRect r = widget_->GetRect();
  return {r.x, r.y, r.x + r.width, r.y + r.height};
}

void WxControlWindow::MouseMove(int x, int y) {
  if (events_ != nullptr) events_->OnWindowMouseMove(x, y);
}

void WxControlWindow::LButtonUp(int x, int y) {
  if (events_ != nullptr) events_->OnWindowLButtonUp(x, y);
}

void WxControlWindow::Drop(const std::vector<std::string>& paths) {
  // A window that did not ask for drops never sees them.
  if (events_ != nullptr && acceptsDrops_) events_->OnWindowDropFiles(paths);
}

}  // namespace ui
