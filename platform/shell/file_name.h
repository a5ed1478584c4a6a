// The one rule for names the system joins to a folder: a document's name
// from an archive or a reply, an entry it extracts, an account name that
// becomes part of an archive's name. A name that breaks the rule is refused
// as it stands, never reduced to a safer one.
//
// Built into a small static library of its own, so that the compression
// libraries and the service, which do not link the platform, keep the same
// rule.
#ifndef SENDWELL_PLATFORM_SHELL_FILE_NAME_H_
#define SENDWELL_PLATFORM_SHELL_FILE_NAME_H_

#include <string_view>

// Whether every character of `text` may stand in a file name: no '/', '\',
// NUL or other control character (below 0x20, and 0x7F). The empty text
// passes: it may be one part of a longer name.
bool UsableInFileName(std::string_view text);

// Whether `name`, joined to a folder, names a file directly inside it: it
// passes UsableInFileName and is not empty, "." or "..".
bool IsBareFileName(std::string_view name);

#endif  // SENDWELL_PLATFORM_SHELL_FILE_NAME_H_
