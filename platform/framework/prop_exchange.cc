/*
 * Stores a control's persisted values as text: a fixed header line, then one name=value line per
 * value, in name order since values_ is a std::map. PX_ULong and PX_Long put a value as decimal
 * text or read it back.
 */
#include "platform/framework/prop_exchange.h"

#include <cstdlib>

namespace {
constexpr char kHeader[] = "OLECONTROL-STATE 1\n";
}  // namespace

std::string CPropExchange::Serialize() const {
  std::string out = kHeader;
  for (const auto& [name, value] : values_) out += name + "=" + value + "\n";
  return out;
}

bool CPropExchange::Parse(const std::string& state) {
  if (state.compare(0, sizeof kHeader - 1, kHeader) != 0) return false;
  values_.clear();
  size_t pos = sizeof kHeader - 1;
  while (pos < state.size()) {
    size_t end = state.find('\n', pos);
    if (end == std::string::npos) return false;
    std::string line = state.substr(pos, end - pos);
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    // Splits at the first '=', so "Name=a=b" stores "a=b"; a repeated name keeps its last value.
    values_[line.substr(0, eq)] = line.substr(eq + 1);
    pos = end + 1;
  }
  return true;
}

std::optional<std::string> CPropExchange::Get(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

BOOL PX_ULong(CPropExchange* pPX, const std::string& name, uint32_t& value, uint32_t defaultValue) {
  if (!pPX->IsLoading()) {
    pPX->Put(name, std::to_string(value));
    return TRUE;
  }
  auto text = pPX->Get(name);
  if (!text) {
    value = defaultValue;
    return TRUE;
  }
  char* end = nullptr;
  unsigned long parsed = strtoul(text->c_str(), &end, 10);
  // Empty text or trailing junk such as "12x" loads the default and reports FALSE; a missing name
  // loads it and reports TRUE.
  if (text->empty() || *end != '\0') {
    value = defaultValue;
    return FALSE;
  }
  value = static_cast<uint32_t>(parsed);
  return TRUE;
}

BOOL PX_Long(CPropExchange* pPX, const std::string& name, int32_t& value, int32_t defaultValue) {
  // Goes through the unsigned bit pattern: -5 is saved as "4294967291" and loads back as -5.
  uint32_t raw = static_cast<uint32_t>(value);
  BOOL ok = PX_ULong(pPX, name, raw, static_cast<uint32_t>(defaultValue));
  value = static_cast<int32_t>(raw);
  return ok;
}
