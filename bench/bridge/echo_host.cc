// sendwell-echo-host: the least a native messaging host can do, as the floor
// the bridge's round trip is measured against, and a scriptable stand-in for
// the bridge in the extension's own tests. Standard library only.
//
// It speaks the bridge's wire (4-byte length in machine order, then one
// JSON object) but does no work: it ignores the hello, answers every request
// at once and stores nothing. What it answers, by request:
//
//   create                      a new handle (1, 2, ...)
//   get NAME                    "1001"; for NAME "Origin", the hello's origin;
//                               for "Handle", the control's handle;
//                               for "Fail", error 0x80020006
//   set, on, show, hide,
//   release                     null
//   call "Echo", V, ...         V
//   call "Fire", E, A...        sends the event E with arguments A..., then null
//   call "FireAt", H, E, A...   the same for the control with handle H
//   call "Fail", CODE           error CODE
//   call "Exit"                 exits at once without answering
//   any other call              null
//
// It exits at end of input, or on a length it will not read (over 1 MiB).

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t kMaxMessage = 1024 * 1024;
constexpr uint32_t kUnknownName = 0x80020006;

bool ReadFully(char* out, size_t n) {
  while (n > 0) {
    ssize_t got = read(0, out, n);
    if (got <= 0) return false;
    out += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteMessage(const std::string& body) {
  uint32_t length = static_cast<uint32_t>(body.size());
  std::string frame(sizeof length, '\0');
  std::memcpy(frame.data(), &length, sizeof length);
  frame += body;
  const char* p = frame.data();
  size_t left = frame.size();
  while (left > 0) {
    ssize_t put = write(1, p, left);
    if (put <= 0) return false;
    p += put;
    left -= static_cast<size_t>(put);
  }
  return true;
}

// A scanner over one JSON text that hands back values as raw slices, which
// is all an echo needs: nothing is decoded except what picks the answer.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // Returns the raw text of the value at the cursor and moves past it, or
  // an empty view when there is none.
  std::string_view Value() {
    SkipSpace();
    size_t begin = pos_;
    if (pos_ >= text_.size()) return {};
    char c = text_[pos_];
    if (c == '"') {
      SkipString();
    } else if (c == '{' || c == '[') {
      int depth = 0;
      while (pos_ < text_.size()) {
        char d = text_[pos_];
        if (d == '"') {
          SkipString();
          continue;
        }
        ++pos_;
        if (d == '{' || d == '[') ++depth;
        if ((d == '}' || d == ']') && --depth == 0) break;
      }
    } else {
      while (pos_ < text_.size() && std::strchr(",}] \t\r\n", text_[pos_]) == nullptr) ++pos_;
    }
    return text_.substr(begin, pos_ - begin);
  }

  // Moves past c (after spaces) if it is next.
  bool Take(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_]) != nullptr) ++pos_;
  }
  void SkipString() {
    ++pos_;
    while (pos_ < text_.size() && text_[pos_] != '"') pos_ += text_[pos_] == '\\' ? 2 : 1;
    ++pos_;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

struct Request {
  std::string_view id, op, name, ctrl, origin;
  std::vector<std::string_view> args;
};

// The members of the top-level object this host looks at, raw. Strings keep
// their quotes; the names this host reacts to need no unescaping.
Request Parse(std::string_view body) {
  Request r;
  Scanner s(body);
  if (!s.Take('{')) return r;
  while (!s.Take('}')) {
    std::string_view key = s.Value();
    if (key.empty() || !s.Take(':')) break;
    if (key == "\"args\"" && s.Take('[')) {
      while (!s.Take(']')) {
        std::string_view v = s.Value();
        if (v.empty()) break;
        r.args.push_back(v);
        s.Take(',');
      }
    } else {
      std::string_view v = s.Value();
      if (key == "\"id\"") r.id = v;
      if (key == "\"op\"") r.op = v;
      if (key == "\"name\"") r.name = v;
      if (key == "\"ctrl\"") r.ctrl = v;
      if (key == "\"origin\"") r.origin = v;
    }
    s.Take(',');
  }
  return r;
}

std::string Ok(std::string_view id, std::string_view value) {
  std::string out = "{\"id\":";
  out += id;
  out += ",\"ok\":true,\"value\":";
  out += value;
  out += '}';
  return out;
}

std::string Event(std::string_view ctrl, const std::vector<std::string_view>& args) {
  std::string out = "{\"event\":";
  out += args[0];
  out += ",\"ctrl\":";
  out += ctrl.empty() ? "null" : ctrl;
  out += ",\"args\":[";
  for (size_t i = 1; i < args.size(); ++i) {
    if (i > 1) out += ',';
    out += args[i];
  }
  out += "]}";
  return out;
}

std::string Error(std::string_view id, uint32_t code, std::string_view what) {
  std::string out = "{\"id\":";
  out += id;
  out += ",\"ok\":false,\"code\":" + std::to_string(code) + ",\"message\":\"echo host: ";
  out += what;
  out += "\"}";
  return out;
}

}  // namespace

int main() {
  std::string body;
  std::string origin = "null";
  int next_handle = 1;
  for (;;) {
    uint32_t length;
    if (!ReadFully(reinterpret_cast<char*>(&length), sizeof length)) return 0;
    if (length > kMaxMessage) return 1;
    body.resize(length);
    if (!ReadFully(body.data(), length)) return 0;

    Request r = Parse(body);
    if (r.id.empty()) {  // the hello
      if (!r.origin.empty()) origin = r.origin;
      continue;
    }
    std::string answer;
    if (r.op == "\"get\"") {
      if (r.name == "\"Fail\"") {
        answer = Error(r.id, kUnknownName, "no such property");
      } else {
        std::string_view value = "\"1001\"";
        if (r.name == "\"Origin\"") value = origin;
        if (r.name == "\"Handle\"") value = r.ctrl;
        answer = Ok(r.id, value);
      }
    } else if (r.op == "\"create\"") {
      answer = Ok(r.id, std::to_string(next_handle++));
    } else if (r.op == "\"call\"") {
      if (r.name == "\"Exit\"") return 0;
      if (r.name == "\"Echo\"") {
        answer = Ok(r.id, r.args.empty() ? "null" : r.args[0]);
      } else if (r.name == "\"Fail\"" && !r.args.empty()) {
        uint32_t code =
            static_cast<uint32_t>(std::strtoull(std::string(r.args[0]).c_str(), nullptr, 10));
        answer = Error(r.id, code, "failed as asked");
      } else if (r.name == "\"Fire\"" && !r.args.empty()) {
        if (!WriteMessage(Event(r.ctrl, r.args))) return 1;
        answer = Ok(r.id, "null");
      } else if (r.name == "\"FireAt\"" && r.args.size() >= 2) {
        std::vector<std::string_view> rest(r.args.begin() + 1, r.args.end());
        if (!WriteMessage(Event(r.args[0], rest))) return 1;
        answer = Ok(r.id, "null");
      } else {
        answer = Ok(r.id, "null");
      }
    } else {
      answer = Ok(r.id, "null");
    }
    if (!WriteMessage(answer)) return 1;
  }
}
