#include "host/page_backend.h"

#include "platform/ui/backend.h"

PageBackend ChoosePageBackend(bool) { return PageBackend::kHeadless; }

bool InstallPageBackend(PageBackend backend, std::string*) {
  switch (backend) {
    case PageBackend::kHeadless:
      // The platform's default backend is the headless one; asking for it
      // fixes it, with its virtual clock, before any window opens.
      ui::GetBackend();
      return true;
  }
  return false;
}
