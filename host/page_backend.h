// Which window system shows the page: the one place where the host picks
// its UI backend.
//
// Only the headless backend exists so far; `--headless` asks for it
// explicitly, and without a real backend it is also what a run without the
// flag gets. A backend that shows real windows joins here.
#ifndef SENDWELL_HOST_PAGE_BACKEND_H_
#define SENDWELL_HOST_PAGE_BACKEND_H_

#include <string>

enum class PageBackend { kHeadless };

// The backend for a run: `headlessRequested` is the --headless flag.
PageBackend ChoosePageBackend(bool headlessRequested);

// Makes `backend` the process's UI backend, before any window opens; false
// with a reason when it cannot start.
bool InstallPageBackend(PageBackend backend, std::string* error);

#endif  // SENDWELL_HOST_PAGE_BACKEND_H_
