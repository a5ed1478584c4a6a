// For tests on a display: the wx backend installed as the process's UI
// backend, a small window manager so that windows get their captions, and
// screenshots saved as PNG files under <build>/screenshots/.
//
// A test binary calls StartDisplay once (a fixture's SetUpTestSuite) and
// skips its tests when it returns false: no display, nothing to test.
// StopDisplay ends the window manager it started and removes the backend.
// Everything on the UI thread.
#ifndef SENDWELL_TESTS_WX_DISPLAY_FIXTURE_H_
#define SENDWELL_TESTS_WX_DISPLAY_FIXTURE_H_

#include <wx/gdicmn.h>

#include <functional>
#include <string>

namespace testing_support {

bool StartDisplay();
void StopDisplay();
bool DisplayStarted();

// Runs the event loop for `ms` of real time, or until `done` says so.
void RunEventsFor(int ms, const std::function<bool()>& done = nullptr);

// <build>/screenshots, made when missing.
std::string ScreenshotDir();
// Saves what the screen shows in `rect` as <ScreenshotDir>/<name>.png.
bool SaveScreenshot(const wxRect& rect, const std::string& name);
// The frame (caption included) of this process's shown top-level window
// titled `title`; an empty rectangle when there is none.
wxRect WindowFrame(const std::string& title);
// The frame of any client's window titled `title`, found through X.
wxRect ForeignWindowFrame(const std::string& title);

// Asks another client's window titled `title` to close, as its close box
// does; false when there is no such window.
bool CloseForeignWindow(const std::string& title);

// The native file or folder chooser GTK shows: saves it as `name` (`*shot`
// says whether that worked) and cancels it. False while none is up.
bool ShootAndCancelFileChooser(const std::string& name, bool* shot);

}  // namespace testing_support

#endif  // SENDWELL_TESTS_WX_DISPLAY_FIXTURE_H_
