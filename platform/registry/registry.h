// The registry stand-in: a hierarchical store of keys and values kept in one
// file per user.
//
// Keys are backslash-separated paths such as
// "HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32", compared without regard to
// case; each key holds named values (the name "" is the key's default
// value), either text or a 32-bit number. A key exists when it or any key
// below it was created.
//
// Every change is one transaction: under an exclusive lock on a lock file
// beside the store, the store is read afresh, changed in memory, written to
// a new file and renamed over the old one. So two processes writing at once
// lose nothing, and a crash mid-write leaves the previous store whole.
// Readers need no lock. A store that cannot be parsed is reported as
// ERROR_BADDB and never changed. A user's store and its lock are created
// 0600 in a folder created 0700.
//
// Beside each user's store there is one for the machine (an installed
// package registers the module there, as root): lookups read the user's
// store first and the machine's after it, so a user's own registration
// wins for that user. The machine's store is created 0644 in a folder
// created 0755, readable by every user and written by root only.
#ifndef SENDWELL_PLATFORM_REGISTRY_REGISTRY_H_
#define SENDWELL_PLATFORM_REGISTRY_REGISTRY_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using LONG = int32_t;
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_BADDB = 1009;
constexpr LONG ERROR_CANTREAD = 1012;
constexpr LONG ERROR_CANTWRITE = 1013;

constexpr char kClassesRoot[] = "HKEY_CLASSES_ROOT";
constexpr char kCurrentUser[] = "HKEY_CURRENT_USER";

struct RegistryValue {
  enum class Type { kText, kNumber };
  Type type = Type::kText;
  std::string text;
  uint32_t number = 0;
};

// The whole store in memory. Paths and names keep the case they were
// created with; lookups ignore case.
class RegistryTree {
 public:
  // Creates the key (and its parents implicitly); false for an invalid path
  // (empty part, newline or NUL).
  bool CreateKey(std::string_view key);
  bool SetText(std::string_view key, std::string_view name, std::string_view text);
  bool SetNumber(std::string_view key, std::string_view name, uint32_t number);
  // Removes the key and everything below it; false when there was nothing.
  bool DeleteTree(std::string_view key);
  bool DeleteValue(std::string_view key, std::string_view name);

  bool KeyExists(std::string_view key) const;
  const RegistryValue* FindValue(std::string_view key, std::string_view name) const;
  // Names of the keys directly below `key`, in sorted order.
  std::vector<std::string> Subkeys(std::string_view key) const;

  std::string Serialize() const;
  // False when `text` is not a store this code wrote.
  bool Parse(std::string_view text);

 private:
  struct Key {
    std::string path;
    std::map<std::string, std::pair<std::string, RegistryValue>> values;  // by lower-case name
  };
  Key* MutableKey(std::string_view key);
  std::map<std::string, Key> keys_;  // by lower-case path
};

class RegistryStore {
 public:
  explicit RegistryStore(std::string path) : path_(std::move(path)) {}

  // The user's store: $SENDWELL_REGISTRY, else
  // $XDG_CONFIG_HOME/sendwell/registry, else ~/.config/sendwell/registry.
  static std::string DefaultPath();
  // The machine's store: $SENDWELL_MACHINE_REGISTRY, else
  // /etc/sendwell/registry.
  static std::string MachinePath();

  const std::string& path() const { return path_; }

  // A missing store reads as empty.
  LONG Read(RegistryTree* tree) const;
  // One transaction; `change` returns false to abandon it (nothing written).
  LONG Update(const std::function<bool(RegistryTree&)>& change);

 private:
  std::string path_;
};

// Where the shell keeps the current user's folders; its "Desktop" value,
// when the store has none, is the desktop folder of this platform.
constexpr char kShellFoldersKey[] =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Conveniences on the store at DefaultPath(), one transaction each; the
// lookups fall back to the store at MachinePath().
LONG RegSetText(std::string_view key, std::string_view name, std::string_view text);
LONG RegDeleteTree(std::string_view key);
// ERROR_FILE_NOT_FOUND when the key or value is missing, ERROR_MORE_DATA when
// the text does not fit `maxBytes` (terminator included; 0 means no limit).
LONG RegQueryText(std::string_view key, std::string_view name, std::string* text,
                  size_t maxBytes = 0);
bool RegKeyExists(std::string_view key);

#endif  // SENDWELL_PLATFORM_REGISTRY_REGISTRY_H_
