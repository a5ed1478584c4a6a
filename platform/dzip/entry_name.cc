#include "platform/dzip/entry_name.h"

namespace dzip {

std::string UnquoteItemSpec(std::string_view spec) {
  if (spec.size() >= 2 && spec.front() == '"' && spec.back() == '"') {
    spec = spec.substr(1, spec.size() - 2);
  }
  return std::string(spec);
}

std::string BareFileName(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace dzip
