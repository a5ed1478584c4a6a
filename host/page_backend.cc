#include "host/page_backend.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/ui/backend.h"
#include "platform/ui/wx/wx_backend.h"

namespace {

// The window system's own options are not the host's: wx sees only the
// program's name.
char kProgramName[] = "sendwell-host";

std::unique_ptr<ui::WxBackend>& Windows() {
  static std::unique_ptr<ui::WxBackend> backend;
  return backend;
}

}  // namespace

PageBackend ChoosePageBackend(bool headlessRequested) {
  const char* display = getenv("DISPLAY");
  if (headlessRequested || display == nullptr || *display == '\0') return PageBackend::kHeadless;
  return PageBackend::kWindows;
}

bool InstallPageBackend(PageBackend backend, std::string*) {
  if (backend == PageBackend::kWindows) {
    int argc = 1;
    char* argv[] = {kProgramName, nullptr};
    Windows() = ui::CreateWxBackend(argc, argv);
    if (Windows() != nullptr) {
      ui::SetBackend(Windows().get());
      return true;
    }
    fprintf(stderr, "sendwell-host: cannot open the display %s; running headless\n",
            getenv("DISPLAY"));
  }
  // The platform's default backend is the headless one; asking for it
  // fixes it, with its virtual clock, before any window opens.
  ui::GetBackend();
  return true;
}

bool PageShownOnScreen() { return Windows() != nullptr; }

void RemovePageBackend() {
  if (Windows() == nullptr) return;
  ui::SetBackend(nullptr);
  Windows().reset();
}
