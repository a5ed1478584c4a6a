// A small file manager for the drag test: a window that drags the files
// named on its command line, as file URIs, when the mouse is pressed on it.
// It prints "ready X Y" (the screen point to press) once it is shown, and
// "done RESULT" when the drag is over, then exits.
#include <wx/app.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <cstdio>

class DragSourceApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame =
        new wxFrame(nullptr, wxID_ANY, "Drag source", wxPoint(700, 500), wxSize(160, 120));
    panel_ = new wxPanel(frame);
    panel_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
      wxFileDataObject files;
      for (int i = 1; i < argc; ++i) files.AddFile(argv[i]);
      wxDropSource source(files, panel_);
      wxDragResult result = source.DoDragDrop(wxDrag_CopyOnly);
      printf("done %d\n", static_cast<int>(result));
      fflush(stdout);
      panel_->GetParent()->Close(true);
    });
    frame->Show();
    CallAfter([this] { ready_.StartOnce(500); });
    ready_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      wxPoint centre = panel_->ClientToScreen(wxPoint(80, 60));
      printf("ready %d %d\n", centre.x, centre.y);
      fflush(stdout);
    });
    return true;
  }

 private:
  wxPanel* panel_ = nullptr;
  wxTimer ready_;
};

wxIMPLEMENT_APP(DragSourceApp);
