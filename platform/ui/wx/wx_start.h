// Starting and stopping wxWidgets inside the platform library.
//
// The process has one wxApp, made here and shared by the host, the module
// and the tests through the shared platform library; the module defines
// none. StartWx opens the display (false when it cannot) and sets up what
// every window of the backend relies on: wx's log and assertion messages go
// to stderr instead of modal boxes, and the GTK style sheet that lets
// controls take the small rectangles dialog templates give them. StopWx
// undoes StartWx once every window is gone. UI thread only.
#ifndef SENDWELL_PLATFORM_UI_WX_WX_START_H_
#define SENDWELL_PLATFORM_UI_WX_WX_START_H_

class wxTopLevelWindow;

namespace ui {

bool StartWx(int& argc, char** argv);
void StopWx();

// Tells the window manager which buttons `window`'s frame has: only a close
// box, and only when `closeBox`; a dialog is never minimized or maximized.
// Before the window is first shown.
void SetFrameButtons(wxTopLevelWindow* window, bool closeBox);

// The GTK style class of a top-level window whose controls follow a dialog
// template's rectangles.
extern const char kTemplateWindowStyleClass[];

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_WX_WX_START_H_
