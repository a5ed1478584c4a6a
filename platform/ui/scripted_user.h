// The scripted user: what a simulated person does when a window opens, and
// the log of everything that was shown.
//
// Tests and page scripts queue answers by window title; the backend hands the
// next window with that title to the answer when it opens. Every window,
// beep, sound and chooser is logged oldest first, with its result once it
// closes. A window that nobody answers and that will not close by itself is
// closed by the backend and recorded in errors(), so a run ends instead of
// hanging. With a trace set, each entry is also reported as a line of text
// as it is recorded, and again when it closes, saying what answered it.
// One user per process, on the UI thread.
#ifndef SENDWELL_PLATFORM_UI_SCRIPTED_USER_H_
#define SENDWELL_PLATFORM_UI_SCRIPTED_USER_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class ControlWindow;

// A progress bar as the person sees it; all 0 for a control that is not one.
struct ProgressBar {
  int low = 0;
  int high = 0;
  int pos = 0;
  bool operator==(const ProgressBar&) const = default;
};

// One open window as the user sees it; each backend drives its own.
class UserWindow {
 public:
  virtual ~UserWindow() = default;
  virtual std::string title() = 0;
  virtual std::string text(int id) = 0;
  // A message box's message.
  virtual std::string message() = 0;
  virtual void setText(int id, const std::string& text) = 0;
  virtual void click(int id) = 0;
  virtual void select(int id, int index) = 0;
  // "Enter" or "Escape".
  virtual void key(const std::string& name) = 0;
  virtual std::vector<std::string> items(int id) = 0;
  virtual int selected(int id) = 0;
  virtual bool enabled(int id) = 0;
  virtual bool visible(int id) = 0;
  virtual bool checked(int id) = 0;
  virtual ProgressBar progress(int id) = 0;
  virtual bool isOpen() = 0;
  // Runs `fn` `ms` later on the clock, if the window is still open.
  virtual void after(int ms, std::function<void()> fn) = 0;
};

struct LogEntry {
  std::string kind;   // "dialog", "messagebox", "beep", "sound", "folder", "files"
  std::string title;  // caption
  std::string text;   // a message box's message; a chooser's answer
  std::string icon;   // "none", "warning", "stop", "question" (message boxes)
  std::string owner;  // "control", "dialog", "page", "none"
  int result = 0;
  // A message box the backend closed with its default answer because nobody
  // was left to answer it, as opposed to a person or script choosing that.
  bool nobodyAnswered = false;
};

using Answer = std::function<void(UserWindow&)>;
// Receives one line of text (no line feed) per trace report.
using TraceSink = std::function<void(const std::string&)>;

class Window;
// How the log names a window's owner ("control", "dialog", "messagebox",
// "page", "none") and a message box's icon ("none", "warning", "stop",
// "information", "question"), the same for every backend.
std::string LogOwnerName(Window* owner);
std::string LogIconName(uint32_t messageBoxType);

class ScriptedUser {
 public:
  void AnswerWindow(const std::string& title, Answer answer);
  // nullopt cancels the chooser.
  void AnswerFolder(std::optional<std::string> folder);
  void AnswerFiles(std::optional<std::vector<std::string>> files);
  // Kept across Reset; an empty sink stops the trace.
  void SetTrace(TraceSink sink) { trace_ = std::move(sink); }
  // Traces what the person does ("drops 2 files on the control"), so that a
  // drop the control ignores shows as one that nothing followed.
  void TraceAction(const std::string& action);

  // For backends.
  Answer TakeAnswer(const std::string& title);
  bool TakeFolderAnswer(std::optional<std::string>* folder);
  bool TakeFilesAnswer(std::optional<std::vector<std::string>>* files);
  size_t Record(LogEntry entry);
  // Logs a file chooser that has closed with `answer` (nullopt: cancelled);
  // `answered` false means nobody answered it, an error of the script. True
  // with the chosen files in *paths; false when none were chosen.
  bool FinishFileChooser(Window* owner, const std::string& filterName, bool answered,
                         const std::optional<std::vector<std::string>>& answer,
                         std::vector<std::string>* paths);
  void SetResult(size_t index, int result, bool nobodyAnswered = false);
  void AddError(const std::string& error) { errors_.push_back(error); }
  bool HasAnswers() const;
  // Whether a script plays the person: from the first answer queued, or the
  // first drop or click a backend delivers for it, until Reset. A backend
  // with real windows leaves them to the person at the screen only while
  // nobody scripts them.
  bool scripted() const { return scripted_; }
  void MarkScripted() { scripted_ = true; }
  // Backends report windows as they open and close, so that a script that
  // kept a window can tell it is gone.
  void WindowOpened(UserWindow* window) { open_.emplace_back(window, ++lastSerial_); }
  void WindowClosed(UserWindow* window);
  bool IsWindowOpen(const UserWindow* window) const { return OpenSerial(window) != 0; }
  // Which opening of a window this is (0 once it has closed). A later window
  // may reuse a closed one's address; a holder that kept the serial can tell
  // them apart.
  uint64_t OpenSerial(const UserWindow* window) const;

  const std::vector<LogEntry>& log() const { return log_; }
  const std::vector<std::string>& errors() const { return errors_; }
  void Reset();

 private:
  std::deque<std::pair<std::string, Answer>> answers_;
  std::deque<std::optional<std::string>> folders_;
  std::deque<std::optional<std::vector<std::string>>> files_;
  std::vector<LogEntry> log_;
  std::vector<std::string> errors_;
  std::vector<std::pair<UserWindow*, uint64_t>> open_;
  uint64_t lastSerial_ = 0;
  bool scripted_ = false;
  TraceSink trace_;
  // Log entries a queued answer was handed to, for the trace.
  std::vector<size_t> answeredEntries_;
};

ScriptedUser& GetUser();

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_SCRIPTED_USER_H_
