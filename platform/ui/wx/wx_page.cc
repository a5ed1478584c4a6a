#include "platform/ui/wx/wx_page.h"

#include <algorithm>

#include "platform/ui/wx/wx_backend.h"

namespace ui {
namespace {

// A browser's default margin round a page's body, and between controls.
constexpr int kPageMargin = 8;
constexpr int kControlGap = 4;
constexpr char kPageTitle[] = "Sendwell";

wxColour ColourOf(COLORREF color) {
  return wxColour(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

}  // namespace

WxPage::WxPage(WxBackend* backend, int width, int height)
    : backend_(backend), title_(kPageTitle), nextX_(kPageMargin) {
  frame_ = new wxFrame(nullptr, wxID_ANY, kPageTitle);
  // A panel as the frame's one child: control windows inside it keep their
  // own sizes, where a frame would stretch a lone child over itself.
  client_ = new wxPanel(frame_, wxID_ANY);
  frame_->SetClientSize(width, height);
  SetBackground(background_);
  frame_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (event.CanVeto() && backend_->ModalOpen()) {
      event.Veto();
      wxBell();
      return;
    }
    Close();
  });
  frame_->Show();
}

WxPage::~WxPage() {
  if (frame_ != nullptr) delete frame_;
}

std::string WxPage::title() const {
  return frame_ != nullptr ? frame_->GetTitle().utf8_string() : title_;
}

void WxPage::SetTitle(const std::string& title) {
  title_ = title;
  if (frame_ != nullptr) frame_->SetTitle(wxString::FromUTF8(title));
}

void WxPage::SetBackground(COLORREF color) {
  background_ = color;
  if (client_ == nullptr) return;
  client_->SetBackgroundColour(ColourOf(color));
  client_->Refresh();
}

void WxPage::PaintBackground(Bitmap& canvas, int, int) {
  for (uint32_t& pixel : canvas.pixels) pixel = PixelFromColorRef(background_);
}

void WxPage::Close() {
  if (closed_) return;
  closed_ = true;
  if (frame_ != nullptr) frame_->Hide();
  if (loop_ != nullptr) loop_->ScheduleExit();
  backend_->PageClosed(this);
}

void WxPage::SetVisible(bool visible) {
  if (frame_ == nullptr) return;
  if (visible) closed_ = false;
  frame_->Show(visible);
  if (visible) frame_->Raise();
}

void WxPage::Run() {
  if (closed_) return;
  wxGUIEventLoop loop;
  loop_ = &loop;
  loop.Run();
  loop_ = nullptr;
}

wxPoint WxPage::PlaceControl(int width) {
  wxPoint at(nextX_, kPageMargin);
  nextX_ += width + kControlGap;
  return at;
}

void WxPage::Detach(WxControlWindow* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

void WxPage::DestroyIfUnused() {
  if (!closed_ || frame_ == nullptr || !controls_.empty() || backend_->ModalOpen()) return;
  // Deferred: this may run inside one of the frame's own handlers.
  frame_->Destroy();
  frame_ = nullptr;
  client_ = nullptr;
}

}  // namespace ui
