/*
 * Runs wx windows on a real X display for tests. StartDisplay creates the wx backend, installs it
 * as the UI backend, and starts a window manager unless one already answers on the root window;
 * StopDisplay undoes both. The owned backend and the spawned manager's pid are module globals that
 * the other helpers check. The remaining helpers pump the wx event loop, copy screen rectangles
 * from the root window into PNG files, and find or close windows, including other processes'
 * windows, by running xwininfo and xprop and reading their text output.
 */
#include "tests/wx/display_fixture.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/wx/wx_backend.h"
#include "tests/support/temp_dir.h"

// environ is passed to every posix_spawnp, so children such as xprop inherit this process's
// environment, DISPLAY included.
extern char** environ;

namespace testing_support {
namespace {

// The window manager the tests run under; any small one that draws
// captions would do.
constexpr char kWindowManager[] = "jwm";
// How long StartWindowManager waits for a newly spawned manager to announce itself before carrying
// on without it.
constexpr auto kWindowManagerStart = std::chrono::seconds(5);

// Non-null only between a successful StartDisplay and the next StopDisplay, which is exactly what
// DisplayStarted reports.
std::unique_ptr<ui::WxBackend> g_backend;
// Pid of a window manager this process spawned, or -1 when none was spawned (one was already
// running, or spawning failed); StopDisplay only kills a positive pid.
pid_t g_windowManager = -1;

// Runs `argv` and returns what it printed, or "" when it could not run.
std::string Output(std::vector<std::string> argv) {
  int out[2];
  if (pipe(out) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout goes to the pipe's write end and its stderr to /dev/null, so only what it
  // prints on stdout comes back.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  // argv is taken by value so its strings are writable buffers whose data() can be handed to
  // posix_spawnp as char*.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must be closed before reading, or read would never see end
  // of file once the child exits.
  close(out[1]);
  std::string text;
  if (rc == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
    // Reaps the child after its output reaches end of file; when spawning failed nothing is read
    // and the empty string is returned.
    waitpid(pid, nullptr, 0);
  }
  close(out[0]);
  return text;
}

bool WindowManagerRunning() {
  // An EWMH window manager sets _NET_SUPPORTING_WM_CHECK on the root window, and xprop prints
  // "window id" only when that property exists; empty output, as when xprop cannot run, counts as
  // no manager.
  return Output({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
         std::string::npos;
}

void StartWindowManager() {
  // An already running manager is left alone, so g_windowManager stays -1 and StopDisplay will not
  // kill it.
  if (WindowManagerRunning()) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char name[] = "jwm";
  char* argv[] = {name, nullptr};
  // On failure the pid is reset to -1, which also skips the wait loop below.
  if (posix_spawnp(&g_windowManager, kWindowManager, &actions, nullptr, argv, environ) != 0) {
    g_windowManager = -1;
    fprintf(stderr, "no %s: screenshots have no captions\n", kWindowManager);
  }
  posix_spawn_file_actions_destroy(&actions);
  auto deadline = std::chrono::steady_clock::now() + kWindowManagerStart;
  // Polls every 50 ms until the new manager has claimed the root window, so windows opened
  // afterwards get frames; after 5 s the tests go on regardless.
  while (g_windowManager > 0 && !WindowManagerRunning() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

bool StartDisplay() {
  // A second call keeps the existing backend and reports success.
  if (g_backend) return true;
  // No session bus here to keep GTK's settings in.
  setenv("GSETTINGS_BACKEND", "memory", 0);
  // wx wants an argc/argv pair with writable strings, hence the local char array rather than a
  // literal.
  int argc = 1;
  char name[] = "sendwell-wx-test";
  char* argv[] = {name, nullptr};
  g_backend = ui::CreateWxBackend(argc, argv);
  if (!g_backend) return false;
  ui::SetBackend(g_backend.get());
  // StartDisplay still returns true when no window manager could be started; screenshots then
  // merely lack captions.
  StartWindowManager();
  return true;
}

void StopDisplay() {
  if (!g_backend) return;
  // The global is cleared before the backend is destroyed, so nothing reaches it through
  // ui::SetBackend after the reset.
  ui::SetBackend(nullptr);
  g_backend.reset();
  // Only a manager this process spawned is terminated and reaped.
  if (g_windowManager > 0) {
    kill(g_windowManager, SIGTERM);
    waitpid(g_windowManager, nullptr, 0);
    g_windowManager = -1;
  }
}

bool DisplayStarted() { return g_backend != nullptr; }

void RunEventsFor(int ms, const std::function<bool()>& done) {
  // A nested loop runs until the poll timer schedules its exit; the timer fires every 20 ms, so
  // with ms = 50 the deadline is seen at the 60 ms tick.
  wxGUIEventLoop loop;
  wxTimer poll;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // A null `done` is never called, so the loop then lasts the whole `ms`.
    if ((done && done()) || std::chrono::steady_clock::now() >= deadline) loop.ScheduleExit();
  });
  poll.Start(20);
  loop.Run();
  poll.Stop();
}

std::string ScreenshotDir() {
  std::string dir = BuildDir() + "/screenshots";
  // create_directories does nothing when the directory already exists.
  std::filesystem::create_directories(dir);
  return dir;
}

bool SaveScreenshot(const wxRect& rect, const std::string& name) {
  // An empty rectangle, which WindowFrame and ForeignWindowFrame return when nothing matches,
  // saves nothing.
  if (rect.IsEmpty()) return false;
  // Straight from the X server: what is on the screen now.
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rect.x, rect.y,
                                               rect.width, rect.height);
  if (shot == nullptr) return false;
  std::string path = ScreenshotDir() + "/" + name + ".png";
  gboolean saved = gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
  // The pixbuf is released whether or not the save succeeded.
  g_object_unref(shot);
  return saved;
}

wxRect WindowFrame(const std::string& title) {
  // Only this process's windows are searched; the first shown top-level window whose UTF-8 title
  // matches exactly wins.
  for (wxWindow* window : wxTopLevelWindows) {
    auto* top = dynamic_cast<wxTopLevelWindow*>(window);
    if (top != nullptr && top->IsShown() && top->GetTitle().utf8_string() == title) {
      return top->GetScreenRect();
    }
  }
  return wxRect();
}

wxRect ForeignWindowFrame(const std::string& title) {
  // xwininfo prints the client area's position and size on labelled lines; each line is tried
  // against every pattern, and only the one that matches assigns its value.
  std::istringstream info(Output({"xwininfo", "-name", title}));
  int x = 0, y = 0, width = 0, height = 0;
  std::string id;
  for (std::string line; std::getline(info, line);) {
    sscanf(line.c_str(), "  Absolute upper-left X: %d", &x);
    sscanf(line.c_str(), "  Absolute upper-left Y: %d", &y);
    sscanf(line.c_str(), "  Width: %d", &width);
    sscanf(line.c_str(), "  Height: %d", &height);
    // The id is the token after the 21-character "xwininfo: Window id: " prefix, up to the next
    // space, kept as text to hand to xprop.
    if (line.starts_with("xwininfo: Window id: ")) id = line.substr(21, line.find(' ', 21) - 21);
  }
  // No such window, or no parsable size, gives an empty rectangle.
  if (id.empty() || width == 0) return wxRect();
  // left, right, top, bottom, as the window manager drew round the window.
  int left = 0, right = 0, top = 0, bottom = 0;
  std::string extents = Output({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
  size_t equals = extents.find('=');
  if (equals != std::string::npos) {
    // xprop prints the four extents after '='; when the property is absent they stay 0 and the
    // client area is returned unchanged.
    sscanf(extents.c_str() + equals + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom);
  }
  // Grows the client area by the frame: a 400x300 client at (110, 130) with extents 5, 5, 25, 5
  // becomes 410x330 at (105, 105).
  return wxRect(x - left, y - top, width + left + right, height + top + bottom);
}

bool CloseForeignWindow(const std::string& title) {
  std::string info = Output({"xwininfo", "-name", title});
  size_t at = info.find("Window id: ");
  if (at == std::string::npos) return false;
  // The id is parsed as hexadecimal; stoul stops at the first character that is not a hex digit.
  Window window = std::stoul(info.substr(at + 11), nullptr, 16);
  Display* display = gdk_x11_get_default_xdisplay();
  XEvent event{};
  // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW is what a close box sends; the owning
  // client then decides whether to close.
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  // Flushing sends the request now rather than whenever the connection next flushes.
  XFlush(display);
  // True means the request was sent, not that the window has closed.
  return true;
}

bool ShootAndCancelFileChooser(const std::string& name, bool* shot) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* chooser = nullptr;
  // Unmapped choosers are ignored, and when several are mapped the last one in GTK's list is
  // taken.
  for (GList* w = windows; w != nullptr; w = w->next) {
    auto* widget = static_cast<GtkWidget*>(w->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_mapped(widget)) chooser = widget;
  }
  // Only the list is freed; the widgets it points to are not owned here.
  g_list_free(windows);
  if (chooser == nullptr) return false;
  GdkRectangle frame;
  // Frame extents include the window manager's decorations, so the screenshot shows the caption.
  gdk_window_get_frame_extents(gtk_widget_get_window(chooser), &frame);
  *shot = SaveScreenshot(wxRect(frame.x, frame.y, frame.width, frame.height), name);
  // The dialog is cancelled even when the screenshot failed; `*shot` reports that separately.
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  return true;
}

}  // namespace testing_support
