#include "platform/ui/scripted_user.h"

#include <algorithm>

#include "platform/ui/backend.h"
#include "platform/ui/headless/headless_backend.h"

namespace ui {

namespace {

// A message or path on one trace line: continuation lines indented.
std::string TraceText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    bool lineFollows = text[i] == '\n' && i + 1 < text.size() && text[i + 1] != '\n';
    if (lineFollows) out += "      ";
  }
  return out;
}

std::string Quoted(const std::string& text) { return "\"" + TraceText(text) + "\""; }

std::string KindName(const std::string& kind) {
  if (kind == "messagebox") return "message box";
  if (kind == "files") return "file chooser";
  if (kind == "folder") return "folder chooser";
  return kind;
}

std::string OpeningLine(const LogEntry& e) {
  std::string line = "trace: " + KindName(e.kind);
  if (e.kind == "beep" || e.kind == "sound") return line;
  line += " " + Quoted(e.title);
  if (e.kind == "messagebox") {
    return line + " opens (icon " + e.icon + ", owner " + e.owner + "): " + TraceText(e.text);
  }
  if (e.kind == "folder") return line + " opens at " + Quoted(e.text);
  if (e.kind == "files") {
    // Logged once it has closed.
    return line + (e.result == IDOK ? " answered with " + Quoted(e.text) : " was cancelled");
  }
  return line + " opens (owner " + e.owner + ")";
}

std::string ResultName(const std::string& kind, int result) {
  if (kind == "messagebox" && result == IDOK) return "OK";
  if (kind == "messagebox" && result == IDCANCEL) return "Cancel";
  if (kind == "messagebox" && result == IDYES) return "Yes";
  if (kind == "messagebox" && result == IDNO) return "No";
  return std::to_string(result);
}

}  // namespace

void ScriptedUser::AnswerWindow(const std::string& title, Answer answer) {
  answers_.emplace_back(title, std::move(answer));
  scripted_ = true;
}

void ScriptedUser::AnswerFolder(std::optional<std::string> folder) {
  folders_.push_back(std::move(folder));
  scripted_ = true;
}

void ScriptedUser::AnswerFiles(std::optional<std::vector<std::string>> files) {
  files_.push_back(std::move(files));
  scripted_ = true;
}

Answer ScriptedUser::TakeAnswer(const std::string& title) {
  for (auto it = answers_.begin(); it != answers_.end(); ++it) {
    if (it->first == title) {
      Answer answer = std::move(it->second);
      answers_.erase(it);
      // Backends take the answer for the window they have just recorded.
      for (size_t i = log_.size(); i-- > 0;) {
        if (log_[i].title == title) {
          answeredEntries_.push_back(i);
          break;
        }
      }
      return answer;
    }
  }
  return nullptr;
}

bool ScriptedUser::TakeFolderAnswer(std::optional<std::string>* folder) {
  if (folders_.empty()) return false;
  *folder = std::move(folders_.front());
  folders_.pop_front();
  if (trace_) {
    trace_(*folder ? "trace: folder chooser answered with " + Quoted(**folder)
                   : std::string("trace: folder chooser cancelled by the script"));
  }
  return true;
}

bool ScriptedUser::TakeFilesAnswer(std::optional<std::vector<std::string>>* files) {
  if (files_.empty()) return false;
  *files = std::move(files_.front());
  files_.pop_front();
  return true;
}

void ScriptedUser::TraceAction(const std::string& action) {
  if (trace_) trace_("trace: the user " + TraceText(action));
}

size_t ScriptedUser::Record(LogEntry entry) {
  if (trace_) trace_(OpeningLine(entry));
  log_.push_back(std::move(entry));
  return log_.size() - 1;
}

void ScriptedUser::SetResult(size_t index, int result, bool nobodyAnswered) {
  if (index >= log_.size()) return;
  LogEntry& entry = log_[index];
  entry.result = result;
  entry.nobodyAnswered = nobodyAnswered;
  // A folder chooser's answer is traced when it is taken.
  if (!trace_ || entry.kind == "folder") return;
  bool answered =
      std::find(answeredEntries_.begin(), answeredEntries_.end(), index) != answeredEntries_.end();
  trace_("trace: " + KindName(entry.kind) + " " + Quoted(entry.title) + " closed with " +
         ResultName(entry.kind, result) +
         (answered ? " (answered by the script)" : " (no answer was queued for it)"));
}

bool ScriptedUser::HasAnswers() const {
  return !answers_.empty() || !folders_.empty() || !files_.empty();
}

void ScriptedUser::WindowClosed(UserWindow* window) {
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (it->first == window) {
      open_.erase(it);
      return;
    }
  }
}

uint64_t ScriptedUser::OpenSerial(const UserWindow* window) const {
  for (const auto& [w, serial] : open_) {
    if (w == window) return serial;
  }
  return 0;
}

void ScriptedUser::Reset() {
  answers_.clear();
  folders_.clear();
  files_.clear();
  log_.clear();
  errors_.clear();
  answeredEntries_.clear();
  scripted_ = false;
}

bool ScriptedUser::FinishFileChooser(Window* owner, const std::string& filterName, bool answered,
                                     const std::optional<std::vector<std::string>>& answer,
                                     std::vector<std::string>* paths) {
  std::string joined;
  if (answer) {
    for (const auto& p : *answer) joined += (joined.empty() ? "" : "\n") + p;
  }
  Record({"files", filterName, joined, "none", LogOwnerName(owner), answer ? IDOK : IDCANCEL});
  if (!answered) {
    AddError("the file chooser was left open with nobody to answer it");
    return false;
  }
  if (!answer) return false;
  *paths = *answer;
  return true;
}

std::string LogOwnerName(Window* owner) {
  if (owner == nullptr) return "none";
  switch (owner->kind()) {
    case WindowKind::kControl:
      return "control";
    case WindowKind::kDialog:
      return "dialog";
    case WindowKind::kMessageBox:
      return "messagebox";
    case WindowKind::kPage:
      return "page";
  }
  return "none";
}

std::string LogIconName(uint32_t type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONSTOP:
      return "stop";
    case MB_ICONEXCLAMATION:
      return "warning";
    case MB_ICONINFORMATION:
      return "information";
    case MB_ICONQUESTION:
      return "question";
    default:
      return "none";
  }
}

std::vector<int> MessageBoxButtons(uint32_t type) {
  if ((type & MB_TYPEMASK) == MB_YESNO) return {IDYES, IDNO};
  return {IDOK};
}

int MessageBoxDefaultResult(uint32_t type) {
  return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}

ScriptedUser& GetUser() {
  static auto* user = new ScriptedUser();
  return *user;
}

namespace {
Backend* g_backend = nullptr;
}  // namespace

Backend& GetBackend() {
  if (g_backend == nullptr) {
    static auto* headless = new HeadlessBackend();
    g_backend = headless;
  }
  return *g_backend;
}

void SetBackend(Backend* backend) { g_backend = backend; }

}  // namespace ui
