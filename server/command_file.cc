#include "server/command_file.h"

#include <set>

namespace sendwell_server {

namespace {

constexpr std::string_view kFirstLine = "$SENDWELL:";

}  // namespace

bool ParseCommandFile(std::string_view text, UploadCommand* command, std::string* error) {
  UploadCommand parsed;
  std::set<std::string, std::less<>> seen;
  bool first = true;
  int line_number = 0;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != kFirstLine) {
        *error = "the command file does not start with " + std::string(kFirstLine);
        return false;
      }
      first = false;
      continue;
    }
    size_t colon = line.find(':');
    if (line.empty() || line[0] != '$' || colon == std::string_view::npos) {
      *error = "line " + std::to_string(line_number) + " of the command file is not $KEY:value";
      return false;
    }
    std::string key(line.substr(1, colon - 1));
    std::string value(line.substr(colon + 1));
    if (!seen.insert(key).second) {
      *error = "the command file names " + key + " twice";
      return false;
    }
    if (key == "ACCOUNT") {
      parsed.account = value;
    } else if (key == "SUBACCT") {
      parsed.sub_account = value;
    } else if (key == "FOLDERID") {
      parsed.folder_id = value;
    } else if (key == "DOMAIN") {
      parsed.domain = value;
    } else if (key == "TARGETSUBACCT") {
      parsed.target_sub_account = value;
    } else if (key == "DOCTYPE") {
      parsed.doc_type = value;
    }
  }
  if (first) {
    *error = "the command file is empty";
    return false;
  }
  if (parsed.account.empty()) {
    *error = "the command file names no account";
    return false;
  }
  *command = parsed;
  return true;
}

}  // namespace sendwell_server
