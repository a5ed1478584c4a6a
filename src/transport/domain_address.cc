/*
 * Splits a Domain text into host and port: it cuts at the first '/', '?' or '#', takes a bracketed
 * IPv6 literal or a name up to the first ':', checks the host's characters, and parses an optional
 * decimal port that defaults to 443.
 */
#include "src/transport/domain_address.h"

#include <cctype>

namespace {

constexpr uint16_t kHttpsPort = 443;

bool HostCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

}  // namespace

bool SplitDomain(const std::string& domain, std::string* host, uint16_t* port) {
  std::string server = domain.substr(0, domain.find_first_of("/?#"));
  std::string portText;
  if (!server.empty() && server[0] == '[') {
    size_t close = server.find(']');
    if (close == std::string::npos) return false;
    *host = server.substr(1, close - 1);
    std::string rest = server.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      portText = rest.substr(1);
    }
    for (char c : *host) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
  } else {
    // Only the first ':' splits: "example.org:8080/x" gives host "example.org" and port 8080,
    // while "a:b:c" leaves port text "b:c", which the digit check refuses.
    size_t colon = server.find(':');
    *host = server.substr(0, colon);
    if (colon != std::string::npos) portText = server.substr(colon + 1);
    for (char c : *host) {
      if (!HostCharacter(c)) return false;
    }
  }
  if (host->empty()) return false;
  *port = kHttpsPort;
  if (portText.empty()) return true;
  // At most five digits, so the sum stays below 100000 and cannot overflow before the range check.
  if (portText.size() > 5) return false;
  unsigned value = 0;
  for (char c : portText) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}
