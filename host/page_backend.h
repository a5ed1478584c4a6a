// Which window system shows the page: the one place where the host picks
// its UI backend.
//
// Real windows (the wx backend) when a display is available and
// `--headless` is not given; otherwise the headless backend with its
// virtual clock. A display that is named but cannot be opened counts as
// none: the run goes on headless, with a note on stderr.
#ifndef SENDWELL_HOST_PAGE_BACKEND_H_
#define SENDWELL_HOST_PAGE_BACKEND_H_

#include <string>

enum class PageBackend { kHeadless, kWindows };

// The backend for a run: `headlessRequested` is the --headless flag.
PageBackend ChoosePageBackend(bool headlessRequested);

// Makes `backend` the process's UI backend, before any window opens; false
// with a reason when it cannot start.
bool InstallPageBackend(PageBackend backend, std::string* error);

// Whether the installed backend shows the page on a screen (false headless).
bool PageShownOnScreen();

// Closes the window system after the run, once every window is gone (the
// module unloaded). Nothing to do for the headless backend.
void RemovePageBackend();

#endif  // SENDWELL_HOST_PAGE_BACKEND_H_
