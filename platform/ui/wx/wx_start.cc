#include "platform/ui/wx/wx_start.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/toplevel.h>

#include <cstdio>

#include "platform/ui/background_work.h"
#include "platform/ui/clock.h"

namespace ui {

const char kTemplateWindowStyleClass[] = "sendwell-template";

namespace {

// The wxApp of the process. Its OnInit would parse the command line, which
// belongs to the host, so it is never run.
class PlatformApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

// Idle events come whenever every loop (a modal window's, a page's) has
// nothing else to do. Background work runs a slice at a time there, so
// timers and input still come in time; asking for more idle events keeps it
// going until it has nothing left.
void RunBackgroundWhileIdle(wxIdleEvent& event) {
  event.Skip();
  if (!HasBackgroundWork()) return;
  RunBackgroundWork(NowMs() + kBackgroundSliceMs);
  if (HasBackgroundWork()) event.RequestMore();
}

// GTK's theme gives buttons, entries and check boxes minimum heights above
// what dialog units allow (a 14-unit button is 22 pixels); inside template
// windows those minimums go, so each control fills exactly its rectangle.
constexpr char kTemplateCss[] = R"css(
window.sendwell-template button { min-height: 0; min-width: 0; padding: 0 4px; }
window.sendwell-template entry { min-height: 0; padding-top: 0; padding-bottom: 0; }
window.sendwell-template combobox button { min-height: 0; padding-top: 0; padding-bottom: 0; }
window.sendwell-template checkbutton, window.sendwell-template radiobutton { min-height: 0; padding: 0; }
window.sendwell-template check, window.sendwell-template radio { min-width: 13px; min-height: 13px; margin: 0 4px 0 0; }
window.sendwell-template treeview.view { padding: 0 2px; }
window.sendwell-template scrollbar slider { min-width: 10px; min-height: 10px; }
)css";

void PrintAssertion(const wxString& file, int line, const wxString& function,
                    const wxString& condition, const wxString& message) {
  fprintf(stderr, "wx assertion failed at %s:%d in %s: %s %s\n", file.utf8_str().data(), line,
          function.utf8_str().data(), condition.utf8_str().data(), message.utf8_str().data());
}

void InstallTemplateCss() {
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kTemplateCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

bool g_started = false;

}  // namespace

void SetFrameButtons(wxTopLevelWindow* window, bool closeBox) {
  GtkWidget* widget = window->GetHandle();
  gtk_widget_realize(widget);
  GdkWindow* frame = gtk_widget_get_window(widget);
  if (frame == nullptr) return;
  gdk_window_set_functions(
      frame, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | (closeBox ? GDK_FUNC_CLOSE : 0)));
  gdk_window_set_decorations(frame,
                             static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE |
                                                          (closeBox ? GDK_DECOR_MENU : 0)));
}

bool StartWx(int& argc, char** argv) {
  if (g_started) return false;
  wxApp::SetInstance(new PlatformApp());
  if (!wxEntryStart(argc, argv)) {
    wxEntryCleanup();
    return false;
  }
  g_started = true;
  delete wxLog::SetActiveTarget(new wxLogStderr());
  wxSetAssertHandler(PrintAssertion);
  wxTheApp->SetExitOnFrameDelete(false);
  wxTheApp->Bind(wxEVT_IDLE, &RunBackgroundWhileIdle);
  InstallTemplateCss();
  return true;
}

void StopWx() {
  if (!g_started) return;
  g_started = false;
  wxEntryCleanup();
}

}  // namespace ui
