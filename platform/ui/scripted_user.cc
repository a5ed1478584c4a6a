#include "platform/ui/scripted_user.h"

#include "platform/ui/backend.h"
#include "platform/ui/headless/headless_backend.h"

namespace ui {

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
      return answer;
    }
  }
  return nullptr;
}

bool ScriptedUser::TakeFolderAnswer(std::optional<std::string>* folder) {
  if (folders_.empty()) return false;
  *folder = std::move(folders_.front());
  folders_.pop_front();
  return true;
}

bool ScriptedUser::TakeFilesAnswer(std::optional<std::vector<std::string>>* files) {
  if (files_.empty()) return false;
  *files = std::move(files_.front());
  files_.pop_front();
  return true;
}

size_t ScriptedUser::Record(LogEntry entry) {
  log_.push_back(std::move(entry));
  return log_.size() - 1;
}

void ScriptedUser::SetResult(size_t index, int result) {
  if (index < log_.size()) log_[index].result = result;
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
    default:
      return "none";
  }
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
