/*
 * Turns the locate reply line into a file reference, a URL and a local name, sorting it into an
 * error report, empty, unusable, too long or usable.
 */
#include "src/download/file_reference.h"

#include <cctype>

#include "platform/shell/file_name.h"
#include "platform/shell/file_system.h"

ReplyKind ParseLocateReply(const std::string& line, const std::string& domain,
                           FileReference* reference, std::string* report) {
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) return ReplyKind::kEmpty;
  if (text[0] == '$') {
    *report = text.substr(1);
    return ReplyKind::kError;
  }
  reference->path.clear();
  // Each character is checked before it is kept; backslashes become slashes and the rest lower
  // case, so "\Docs\A.ZIP" gives "/docs/a.zip".
  for (char c : text) {
    // A control character can only be a damaged or hostile reply.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      *report = "the reference the service gave holds a control character";
      return ReplyKind::kUnusable;
    }
    reference->path +=
        c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  reference->url = "https://" + domain + reference->path;
  reference->localName = reference->url.substr(reference->url.find_last_of('/') + 1);
  if (!IsBareFileName(reference->localName)) {
    *report = "the reference the service gave, \"" + text + "\", " +
              (reference->localName.empty() ? std::string("ends in a folder separator")
                                            : "ends in \"" + reference->localName + "\"") +
              " and so names no file";
    return ReplyKind::kUnusable;
  }
  // Length is checked last, so a reference that names no file is reported as unusable even when it
  // is also too long.
  if (reference->url.size() >= kMaxPath) return ReplyKind::kTooLong;
  return ReplyKind::kReference;
}
