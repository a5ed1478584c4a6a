#include "platform/shell/file_name.h"

bool UsableInFileName(std::string_view text) {
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

bool IsBareFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && UsableInFileName(name);
}
