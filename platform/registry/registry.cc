#include "platform/registry/registry.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/shell/desktop_folder.h"

namespace {

constexpr char kHeader[] = "SENDWELL-REGISTRY 1";

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ValidKeyPath(std::string_view key) {
  if (key.empty() || key.front() == '\\' || key.back() == '\\') return false;
  if (key.find("\\\\") != std::string_view::npos) return false;
  for (char c : key) {
    if (c == '\n' || c == '\0' || c == ']' || c == '\r') return false;
  }
  return true;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// Reads a quoted string at `pos`, advancing past it.
bool Unquote(std::string_view line, size_t& pos, std::string* out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  out->clear();
  while (pos < line.size()) {
    char c = line[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (pos >= line.size()) return false;
    switch (line[pos++]) {
      case '"':
        *out += '"';
        break;
      case '\\':
        *out += '\\';
        break;
      case 'n':
        *out += '\n';
        break;
      case 'r':
        *out += '\r';
        break;
      case '0':
        *out += '\0';
        break;
      default:
        return false;
    }
  }
  return false;
}

std::string ParentFolder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void MakeFolders(const std::string& folder, mode_t mode) {
  if (folder.empty() || folder == "/" || folder == ".") return;
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return;
  MakeFolders(ParentFolder(folder), mode);
  mkdir(folder.c_str(), mode);
}

LONG ReadFileText(const std::string& path, std::string* text, bool* missing) {
  *missing = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      *missing = true;
      return ERROR_SUCCESS;
    }
    return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
  }
  text->clear();
  char buffer[16384];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return ERROR_CANTREAD;
    }
    if (n == 0) break;
    text->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return ERROR_SUCCESS;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

RegistryTree::Key* RegistryTree::MutableKey(std::string_view key) {
  if (!ValidKeyPath(key)) return nullptr;
  Key& k = keys_[Lower(key)];
  if (k.path.empty()) k.path = std::string(key);
  return &k;
}

bool RegistryTree::CreateKey(std::string_view key) { return MutableKey(key) != nullptr; }

bool RegistryTree::SetText(std::string_view key, std::string_view name, std::string_view text) {
  Key* k = MutableKey(key);
  if (k == nullptr) return false;
  RegistryValue value;
  value.text = std::string(text);
  k->values[Lower(name)] = {std::string(name), value};
  return true;
}

bool RegistryTree::SetNumber(std::string_view key, std::string_view name, uint32_t number) {
  Key* k = MutableKey(key);
  if (k == nullptr) return false;
  RegistryValue value;
  value.type = RegistryValue::Type::kNumber;
  value.number = number;
  k->values[Lower(name)] = {std::string(name), value};
  return true;
}

bool RegistryTree::DeleteTree(std::string_view key) {
  std::string lower = Lower(key);
  std::string prefix = lower + "\\";
  bool removed = false;
  for (auto it = keys_.lower_bound(lower); it != keys_.end();) {
    if (it->first == lower || it->first.compare(0, prefix.size(), prefix) == 0) {
      it = keys_.erase(it);
      removed = true;
    } else if (it->first.compare(0, lower.size(), lower) == 0) {
      ++it;  // a sibling such as "abc2" when deleting "abc"
    } else {
      break;
    }
  }
  return removed;
}

bool RegistryTree::DeleteValue(std::string_view key, std::string_view name) {
  auto it = keys_.find(Lower(key));
  return it != keys_.end() && it->second.values.erase(Lower(name)) > 0;
}

bool RegistryTree::KeyExists(std::string_view key) const {
  std::string lower = Lower(key);
  if (keys_.count(lower)) return true;
  std::string prefix = lower + "\\";
  auto it = keys_.lower_bound(prefix);
  return it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

const RegistryValue* RegistryTree::FindValue(std::string_view key, std::string_view name) const {
  auto it = keys_.find(Lower(key));
  if (it == keys_.end()) return nullptr;
  auto v = it->second.values.find(Lower(name));
  return v == it->second.values.end() ? nullptr : &v->second.second;
}

std::vector<std::string> RegistryTree::Subkeys(std::string_view key) const {
  std::string prefix = Lower(key) + "\\";
  std::vector<std::string> names;
  for (auto it = keys_.lower_bound(prefix);
       it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    std::string rest = it->second.path.substr(prefix.size());
    std::string child = rest.substr(0, rest.find('\\'));
    if (names.empty() || Lower(names.back()) != Lower(child)) names.push_back(child);
  }
  return names;
}

std::string RegistryTree::Serialize() const {
  std::string out = std::string(kHeader) + "\n";
  for (const auto& [lower, key] : keys_) {
    out += "[" + key.path + "]\n";
    for (const auto& [lowerName, entry] : key.values) {
      const auto& [name, value] = entry;
      out += name.empty() ? "@" : Quote(name);
      if (value.type == RegistryValue::Type::kNumber) {
        char number[24];
        snprintf(number, sizeof number, "=dword:%08x\n", value.number);
        out += number;
      } else {
        out += "=" + Quote(value.text) + "\n";
      }
    }
  }
  return out;
}

bool RegistryTree::Parse(std::string_view text) {
  keys_.clear();
  size_t pos = 0;
  bool first = true;
  Key* current = nullptr;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) return false;  // every line ends in a line feed
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    if (!line.empty() && line.front() == '[') {
      if (line.back() != ']') return false;
      current = MutableKey(line.substr(1, line.size() - 2));
      if (current == nullptr) return false;
      continue;
    }
    if (current == nullptr) return false;
    size_t p = 0;
    std::string name;
    if (!line.empty() && line[0] == '@') {
      p = 1;
    } else if (!Unquote(line, p, &name)) {
      return false;
    }
    if (p >= line.size() || line[p] != '=') return false;
    ++p;
    RegistryValue value;
    if (line.substr(p, 6) == "dword:") {
      std::string digits(line.substr(p + 6));
      if (digits.size() != 8) return false;
      char* stop = nullptr;
      unsigned long n = strtoul(digits.c_str(), &stop, 16);
      if (*stop != '\0') return false;
      value.type = RegistryValue::Type::kNumber;
      value.number = static_cast<uint32_t>(n);
    } else {
      if (!Unquote(line, p, &value.text) || p != line.size()) return false;
    }
    current->values[Lower(name)] = {name, value};
  }
  return !first;
}

std::string RegistryStore::DefaultPath() {
  if (const char* explicitPath = getenv("SENDWELL_REGISTRY"); explicitPath && *explicitPath) {
    return explicitPath;
  }
  if (const char* config = getenv("XDG_CONFIG_HOME"); config && *config) {
    return std::string(config) + "/sendwell/registry";
  }
  const char* home = getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config/sendwell/registry";
}

std::string RegistryStore::MachinePath() {
  const char* explicitPath = getenv("SENDWELL_MACHINE_REGISTRY");
  return explicitPath && *explicitPath ? explicitPath : "/etc/sendwell/registry";
}

LONG RegistryStore::Read(RegistryTree* tree) const {
  std::string text;
  bool missing;
  if (LONG rc = ReadFileText(path_, &text, &missing); rc != ERROR_SUCCESS) return rc;
  if (missing) {
    *tree = RegistryTree();
    return ERROR_SUCCESS;
  }
  return tree->Parse(text) ? ERROR_SUCCESS : ERROR_BADDB;
}

LONG RegistryStore::Update(const std::function<bool(RegistryTree&)>& change) {
  // Every user reads the machine's store; only its writer may read a user's.
  bool machine = path_ == MachinePath();
  mode_t fileMode = machine ? 0644 : 0600;
  MakeFolders(ParentFolder(path_), machine ? 0755 : 0700);
  std::string lockPath = path_ + ".lock";
  int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
  while (flock(lock, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(lock);
      return ERROR_CANTWRITE;
    }
  }
  RegistryTree tree;
  LONG rc = Read(&tree);
  if (rc == ERROR_SUCCESS && change(tree)) {
    std::string temp = path_ + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, fileMode);
    if (fd < 0) {
      rc = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
    } else {
      bool ok = WriteAll(fd, tree.Serialize()) && fsync(fd) == 0;
      ok = close(fd) == 0 && ok;
      if (!ok || rename(temp.c_str(), path_.c_str()) != 0) {
        unlink(temp.c_str());
        rc = ERROR_CANTWRITE;
      }
    }
  }
  close(lock);  // releases the lock
  return rc;
}

LONG RegSetText(std::string_view key, std::string_view name, std::string_view text) {
  RegistryStore store(RegistryStore::DefaultPath());
  bool valid = true;
  LONG rc = store.Update([&](RegistryTree& tree) { return valid = tree.SetText(key, name, text); });
  return valid ? rc : ERROR_INVALID_PARAMETER;
}

LONG RegDeleteTree(std::string_view key) {
  RegistryStore store(RegistryStore::DefaultPath());
  bool found = false;
  LONG rc = store.Update([&](RegistryTree& tree) { return found = tree.DeleteTree(key); });
  return rc == ERROR_SUCCESS && !found ? ERROR_FILE_NOT_FOUND : rc;
}

LONG RegQueryText(std::string_view key, std::string_view name, std::string* text, size_t maxBytes) {
  RegistryTree tree;
  RegistryStore store(RegistryStore::DefaultPath());
  if (LONG rc = store.Read(&tree); rc != ERROR_SUCCESS) return rc;
  const RegistryValue* value = tree.FindValue(key, name);
  RegistryTree machine;
  if (value == nullptr &&
      RegistryStore(RegistryStore::MachinePath()).Read(&machine) == ERROR_SUCCESS) {
    value = machine.FindValue(key, name);
  }
  RegistryValue desktop;
  if (value == nullptr && strcasecmp(std::string(key).c_str(), kShellFoldersKey) == 0 &&
      strcasecmp(std::string(name).c_str(), "Desktop") == 0) {
    desktop.text = DesktopFolder();
    value = &desktop;
  }
  if (value == nullptr || value->type != RegistryValue::Type::kText) return ERROR_FILE_NOT_FOUND;
  if (maxBytes != 0 && value->text.size() + 1 > maxBytes) return ERROR_MORE_DATA;
  *text = value->text;
  return ERROR_SUCCESS;
}

bool RegKeyExists(std::string_view key) {
  for (const std::string& path : {RegistryStore::DefaultPath(), RegistryStore::MachinePath()}) {
    RegistryTree tree;
    if (RegistryStore(path).Read(&tree) == ERROR_SUCCESS && tree.KeyExists(key)) return true;
  }
  return false;
}
