#include "platform/ui/wx/wx_backend.h"

#include <stdlib.h>
#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>

#include "platform/ui/clock.h"
#include "platform/ui/compact_path.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/wx/dialog_font.h"
#include "platform/ui/wx/wx_control_window.h"
#include "platform/ui/wx/wx_dialog.h"
#include "platform/ui/wx/wx_message_box.h"
#include "platform/ui/wx/wx_modal.h"
#include "platform/ui/wx/wx_page.h"
#include "platform/ui/wx/wx_start.h"

namespace ui {
namespace {

// How often a scripted run looks whether anyone is left to answer the
// innermost window.
constexpr int kNobodyLeftCheckMs = 50;
// The face and size path compaction measures with: the dialogs' font.
constexpr char kScreenFontFace[] = "MS Sans Serif";
constexpr int kScreenFontPoints = 8;

bool g_pumping = false;

// "*.*" means every file to Windows; GTK's "*.*" wants a dot.
wxString Wildcard(const FileChooserOptions& options) {
  std::string pattern = options.filterPattern == "*.*" ? "*" : options.filterPattern;
  return wxString::FromUTF8(options.filterName + " (" + options.filterPattern + ")|" + pattern);
}

}  // namespace

bool WxPumping() { return g_pumping; }

WxBackend::WxBackend() { SetClockVirtual(false); }

WxBackend::~WxBackend() {
  while (!controls_.empty()) DestroyControlWindow(controls_.back());
  pages_.clear();
  StopWx();
}

wxWindow* WxBackend::ParentFor(Window* owner) {
  if (auto* dialog = dynamic_cast<WxDialog*>(owner)) return dialog->frame();
  if (auto* box = dynamic_cast<WxMessageBox*>(owner)) return box->frame();
  if (auto* control = dynamic_cast<WxControlWindow*>(owner)) return control->page()->frame();
  if (auto* page = dynamic_cast<WxPage*>(owner)) return page->frame();
  // No owner: in front of whatever is up.
  if (!open_.empty()) return open_.back()->frame();
  for (const auto& page : pages_) {
    if (!page->closed() && page->frame() != nullptr) return page->frame();
  }
  return nullptr;
}

void WxBackend::Open(WxModal* window) {
  open_.push_back(window);
  GetUser().WindowOpened(&window->AsUser());
}

void WxBackend::RunModal(WxModal* window) {
  std::unique_ptr<wxTimer> nobodyLeft;
  if (GetUser().scripted()) {
    nobodyLeft = std::make_unique<wxTimer>();
    nobodyLeft->Bind(wxEVT_TIMER, [this, window](wxTimerEvent&) {
      // Only the innermost window's own timers and answers can still close
      // it; with none left, nobody will.
      if (window->ended() || open_.back() != window || WxPumping()) return;
      if (window->HasOwnTimers() || window->HasPendingAfter()) return;
      if (window->IsMessageBox()) {
        window->End(IDOK);
        return;
      }
      GetUser().AddError("dialog '" + window->caption() +
                         "' was left open with nobody to answer it");
      window->End(IDCANCEL);
    });
    nobodyLeft->Start(kNobodyLeftCheckMs);
  }
  window->RunLoop();
  if (nobodyLeft) nobodyLeft->Stop();
  window->CancelTimers();
  open_.erase(std::find(open_.begin(), open_.end(), window));
  GetUser().WindowClosed(&window->AsUser());
  window->frame()->Hide();
}

int WxBackend::RunModalDialog(const DialogTemplate& dialog, Window* owner, DialogEvents* events) {
  bool person = !GetUser().scripted();
  auto window = std::make_unique<WxDialog>(dialog, ParentFor(owner), events, person);
  size_t entry = GetUser().Record({"dialog", dialog.caption, "", "none", LogOwnerName(owner), 0});
  Open(window.get());
  events->OnDialogCreate(window.get());
  events->OnDialogInit();
  if (!window->ended()) {
    window->Show();
    if (Answer answer = GetUser().TakeAnswer(dialog.caption)) answer(*window);
  }
  RunModal(window.get());
  events->OnDialogDestroy();
  int result = window->result();
  window.reset();
  GetUser().SetResult(entry, result);
  DestroyFinishedPages();
  return result;
}

int WxBackend::MessageBox(Window* owner, const std::string& text, const std::string& caption,
                          uint32_t type) {
  size_t entry =
      GetUser().Record({"messagebox", caption, text, LogIconName(type), LogOwnerName(owner), 0});
  Answer answer = GetUser().TakeAnswer(caption);
  if (!answer && GetUser().scripted()) {
    GetUser().SetResult(entry, IDOK);  // nobody answers: OK
    return IDOK;
  }
  auto box = std::make_unique<WxMessageBox>(ParentFor(owner), text, caption, type);
  Open(box.get());
  box->Show();
  if (answer) answer(*box);
  RunModal(box.get());
  int result = box->result();
  box.reset();
  GetUser().SetResult(entry, result);
  DestroyFinishedPages();
  return result;
}

void WxBackend::Beep() {
  GetUser().Record({"beep", "", "", "none", "none", 0});
  wxBell();
}

void WxBackend::PlayDefaultSound() {
  GetUser().Record({"sound", "", "", "none", "none", 0});
  wxBell();
}

bool WxBackend::ChooseFiles(Window* owner, const FileChooserOptions& options,
                            std::vector<std::string>* paths) {
  std::optional<std::vector<std::string>> answer;
  bool answered = GetUser().TakeFilesAnswer(&answer);
  if (!answered && !GetUser().scripted()) {
    long style = wxFD_OPEN | wxFD_FILE_MUST_EXIST | (options.multiple ? wxFD_MULTIPLE : 0);
    wxFileDialog dialog(ParentFor(owner), "Open", "", "", Wildcard(options), style);
    bool chosen = dialog.ShowModal() == wxID_OK;
    if (chosen) {
      wxArrayString files;
      dialog.GetPaths(files);
      answer.emplace();
      for (const wxString& file : files) answer->push_back(file.utf8_string());
    }
    answered = true;
  }
  return GetUser().FinishFileChooser(owner, options.filterName, answered, answer, paths);
}

bool WxBackend::ChooseFolder(Window* owner, const std::string& title, const std::string& preselect,
                             std::string* folder) {
  size_t entry =
      GetUser().Record({"folder", title, preselect, "none", LogOwnerName(owner), IDCANCEL});
  std::optional<std::string> answer;
  if (!GetUser().TakeFolderAnswer(&answer)) {
    if (GetUser().scripted()) {
      GetUser().AddError("folder chooser '" + title + "' was left open with nobody to answer it");
      return false;
    }
    wxDirDialog dialog(ParentFor(owner), wxString::FromUTF8(title), wxString::FromUTF8(preselect),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK) answer = dialog.GetPath().utf8_string();
  }
  if (!answer) return false;
  *folder = *answer;
  GetUser().SetResult(entry, IDOK);
  return true;
}

std::string WxBackend::CompactPath(const std::string& path, int widthPixels) {
  wxFont font = DialogFont(kScreenFontFace, kScreenFontPoints);
  return CompactPathToWidth(path, widthPixels,
                            [&](const std::string& text) { return TextWidth(font, text); });
}

PageWindow* WxBackend::CreatePage(int width, int height) {
  pages_.push_back(std::make_unique<WxPage>(this, width, height));
  return pages_.back().get();
}

ControlWindow* WxBackend::CreateControlWindow(Window* parent, int width, int height,
                                              ControlWindowEvents* events) {
  auto* page = dynamic_cast<WxPage*>(parent);
  if (page == nullptr || page->client() == nullptr) return nullptr;
  auto* window = new WxControlWindow(page, width, height, events);
  controls_.push_back(window);
  return window;
}

void WxBackend::DestroyControlWindow(ControlWindow* window) {
  auto it = std::find(controls_.begin(), controls_.end(), window);
  if (it == controls_.end()) return;
  controls_.erase(it);
  delete static_cast<WxControlWindow*>(window);
  DestroyFinishedPages();
}

void WxBackend::DropFiles(ControlWindow* window, const std::vector<std::string>& paths) {
  GetUser().MarkScripted();
  static_cast<WxControlWindow*>(window)->Drop(paths);
}

void WxBackend::Click(ControlWindow* window, int x, int y) {
  GetUser().MarkScripted();
  wxWindow* widget = static_cast<WxControlWindow*>(window)->widget();
  wxMouseEvent move(wxEVT_MOTION);
  move.SetPosition(wxPoint(x, y));
  move.SetEventObject(widget);
  widget->GetEventHandler()->ProcessEvent(move);
  wxMouseEvent up(wxEVT_LEFT_UP);
  up.SetPosition(wxPoint(x, y));
  up.SetEventObject(widget);
  widget->GetEventHandler()->ProcessEvent(up);
}

void WxBackend::PumpPending() {
  if (g_pumping) return;
  g_pumping = true;
  for (WxControlWindow* control : controls_) control->Update();
  for (WxModal* window : open_) window->frame()->Update();
  // Paints and other window-system chores only: input and timers wait, so
  // no handler runs inside the one that asked for the repaint.
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
    loop->YieldFor(wxEVT_CATEGORY_UI);
  } else {
    wxGUIEventLoop temporary;
    wxEventLoopActivator activate(&temporary);
    temporary.YieldFor(wxEVT_CATEGORY_UI);
  }
  g_pumping = false;
}

void WxBackend::RunPage(PageWindow* page) { static_cast<WxPage*>(page)->Run(); }

bool WxBackend::Post(std::function<void()> task) {
  // CallAfter queues an event, which wx allows from any thread.
  wxTheApp->CallAfter(std::move(task));
  return true;
}

void WxBackend::RunUntilQuit() {
  wxGUIEventLoop loop;
  wxEventLoopBase* outer = quitLoop_;
  quitLoop_ = &loop;
  loop.Run();
  quitLoop_ = outer;
}

void WxBackend::DismissModalWindows() {
  // A copy: each window leaves the list as it ends.
  std::vector<WxModal*> open = open_;
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    if (!(*it)->ended()) (*it)->AsUser().key("Escape");
  }
}

void WxBackend::QuitLoop() {
  if (quitLoop_ != nullptr) quitLoop_->ScheduleExit();
}

void WxBackend::PageClosed(WxPage*) { DestroyFinishedPages(); }

void WxBackend::DestroyFinishedPages() {
  for (const auto& page : pages_) page->DestroyIfUnused();
}

std::unique_ptr<WxBackend> CreateWxBackend(int& argc, char** argv) {
  const char* display = getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return nullptr;
  // Windows are placed where templates say, which only X lets a program do.
  setenv("GDK_BACKEND", "x11", 0);
  if (!StartWx(argc, argv)) return nullptr;
  return std::make_unique<WxBackend>();
}

}  // namespace ui
