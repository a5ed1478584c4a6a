// Which pages may use the control through the bridge: the origins a person
// allowed, asked once per origin and remembered in the registry store, and
// only the control's own classes.
//
// An origin is eligible only in the exact form a browser serialises it:
// "https://host[:port]", or "http://" on loopback (localhost, 127.0.0.1,
// [::1]); lower case, no default port, no path, user or trailing slash.
// Anything else is never allowed and never asked about or stored, so a
// remembered answer always belongs to one spelling of one origin.
//
// Answers live under kOriginsKey in the store at RegistryStore::
// DefaultPath(), one number value per origin (1 allowed, 0 denied); each
// change is one transaction. UI thread only (MayUseControl asks with a
// message box).
#ifndef SENDWELL_BRIDGE_ORIGIN_POLICY_H_
#define SENDWELL_BRIDGE_ORIGIN_POLICY_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

constexpr char kOriginsKey[] = "HKEY_CURRENT_USER\\Software\\Sendwell\\Bridge\\Origins";
// The question box's caption.
constexpr char kPermissionCaption[] = "Sendwell";

bool IsEligibleOrigin(std::string_view origin);

// True only for the control's own ProgID, compared without regard to case as
// the registry looks ProgIDs up; never for the property page or any other
// class the store knows.
bool IsControlProgId(std::string_view progid);

// nullopt when the person was never asked (or the store cannot be read).
std::optional<bool> RememberedAnswer(std::string_view origin);
// ERROR_INVALID_PARAMETER, writing nothing, for an origin that is not
// eligible; otherwise the store's result.
LONG RememberAnswer(std::string_view origin, bool allowed);
// ERROR_FILE_NOT_FOUND when nothing was remembered for `origin`.
LONG ForgetAnswer(std::string_view origin);

struct RememberedOrigin {
  std::string origin;
  bool allowed = false;
  bool operator==(const RememberedOrigin&) const = default;
};
// Every remembered answer, sorted by origin; empty when the store has none.
LONG RememberedAnswers(std::vector<RememberedOrigin>* answers);

// The question the person is asked about `origin`.
std::string PermissionQuestion(std::string_view origin);

// Whether a page of `origin` may create the control. False at once, with
// nothing shown or written, for an origin that is not eligible; else the
// remembered answer; else the person is asked (Yes/No, No the default) and
// the answer remembered. A box nobody answered (a script that queued no
// answer) refuses and is not remembered, so the next page asks again.
bool MayUseControl(std::string_view origin);

#endif  // SENDWELL_BRIDGE_ORIGIN_POLICY_H_
