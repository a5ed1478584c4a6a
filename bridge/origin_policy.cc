#include "bridge/origin_policy.h"

#include <algorithm>

#include "platform/ui/backend.h"
#include "platform/ui/scripted_user.h"
#include "src/control/sendwell_ctrl.h"

namespace {

// The longest host name DNS allows; no real origin is longer.
constexpr size_t kMaxHostLength = 253;

bool IsLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A registered name as browsers serialise it: lower-case labels of letters,
// digits, '-' and '_' (punycode for the rest), joined by single dots. Dotted
// IPv4 addresses are such names too.
bool IsHostName(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostLength) return false;
  bool labelStart = true;
  for (char c : host) {
    if (c == '.') {
      if (labelStart) return false;
      labelStart = true;
    } else if (IsLowerAlnum(c) || c == '-' || c == '_') {
      labelStart = false;
    } else {
      return false;
    }
  }
  return !labelStart;
}

// "[...]" with lower-case hex digits and colons inside: browsers write even
// an embedded IPv4 address in hex.
bool IsBracketedIpv6(std::string_view host) {
  constexpr size_t kLongest = 2 + 8 * 4 + 7;  // brackets, eight groups, seven colons
  if (host.size() < 4 || host.size() > kLongest || host.front() != '[' || host.back() != ']') {
    return false;
  }
  return std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':';
  });
}

// Digits without a leading zero, 1..65535, and not the scheme's default,
// which a browser leaves out.
bool IsPort(std::string_view port, int defaultPort) {
  if (port.empty() || port.size() > 5 || port[0] == '0') return false;
  int value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 65535 && value != defaultPort;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

RegistryStore Store() { return RegistryStore(RegistryStore::DefaultPath()); }

}  // namespace

bool IsEligibleOrigin(std::string_view origin) {
  std::string_view rest;
  bool secure;
  if (origin.starts_with("https://")) {
    rest = origin.substr(8);
    secure = true;
  } else if (origin.starts_with("http://")) {
    rest = origin.substr(7);
    secure = false;
  } else {
    return false;
  }
  // The port follows the last colon after any IPv6 brackets.
  std::string_view host = rest;
  size_t closing = rest.rfind(']');
  size_t colon = rest.rfind(':');
  if (colon != std::string_view::npos && (closing == std::string_view::npos || colon > closing)) {
    host = rest.substr(0, colon);
    if (!IsPort(rest.substr(colon + 1), secure ? 443 : 80)) return false;
  }
  if (!secure) return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
  return IsHostName(host) || IsBracketedIpv6(host);
}

bool IsControlProgId(std::string_view progid) {
  return EqualIgnoringCase(progid, kSendwellCtrlProgID);
}

std::optional<bool> RememberedAnswer(std::string_view origin) {
  if (!IsEligibleOrigin(origin)) return std::nullopt;
  RegistryTree tree;
  if (Store().Read(&tree) != ERROR_SUCCESS) return std::nullopt;
  const RegistryValue* value = tree.FindValue(kOriginsKey, origin);
  // Anything but the two numbers this code writes counts as never asked.
  if (value == nullptr || value->type != RegistryValue::Type::kNumber || value->number > 1) {
    return std::nullopt;
  }
  return value->number == 1;
}

LONG RememberAnswer(std::string_view origin, bool allowed) {
  if (!IsEligibleOrigin(origin)) return ERROR_INVALID_PARAMETER;
  return Store().Update(
      [&](RegistryTree& tree) { return tree.SetNumber(kOriginsKey, origin, allowed ? 1 : 0); });
}

LONG ForgetAnswer(std::string_view origin) {
  bool found = false;
  LONG result = Store().Update([&](RegistryTree& tree) {
    found = tree.DeleteValue(kOriginsKey, origin);
    return found;
  });
  if (result != ERROR_SUCCESS) return result;
  return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG RememberedAnswers(std::vector<RememberedOrigin>* answers) {
  answers->clear();
  RegistryTree tree;
  if (LONG result = Store().Read(&tree); result != ERROR_SUCCESS) return result;
  for (const std::string& name : tree.ValueNames(kOriginsKey)) {
    const RegistryValue* value = tree.FindValue(kOriginsKey, name);
    if (value->type != RegistryValue::Type::kNumber || value->number > 1) continue;
    answers->push_back({name, value->number == 1});
  }
  return ERROR_SUCCESS;
}

std::string PermissionQuestion(std::string_view origin) {
  return "Allow " + std::string(origin) +
         " to send and fetch documents with Sendwell on this computer?\n\n"
         "It will be able to ask you to choose files to send and folders to save to.";
}

bool MayUseControl(std::string_view origin) {
  if (!IsEligibleOrigin(origin)) return false;
  if (std::optional<bool> remembered = RememberedAnswer(origin)) return *remembered;
  // The box is the next entry of the log; it tells a person's No from a box
  // that nobody was there to answer.
  size_t entry = ui::GetUser().log().size();
  int answer = ui::GetBackend().MessageBox(nullptr, PermissionQuestion(origin), kPermissionCaption,
                                           ui::MB_YESNO | ui::MB_ICONQUESTION);
  const auto& log = ui::GetUser().log();
  bool nobodyAnswered = entry < log.size() && log[entry].nobodyAnswered;
  bool allowed = answer == ui::IDYES;
  // A failed write only means the person is asked again next time.
  if (!nobodyAnswered) RememberAnswer(origin, allowed);
  return allowed;
}
