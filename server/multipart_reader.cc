#include "server/multipart_reader.h"

#include <strings.h>

#include <utility>

namespace sendwell_server {

namespace {

// Blanks allowed between a delimiter and its line end.
constexpr size_t kMaxTransportPadding = 64;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A value at the start of `s`: quoted (double or single) up to its closing
// quote, else bare up to the next ';'. Advances `s` past it.
std::string TakeValue(std::string_view& s) {
  if (!s.empty() && (s.front() == '"' || s.front() == '\'')) {
    char quote = s.front();
    size_t close = s.find(quote, 1);
    if (close == std::string_view::npos) close = s.size();
    std::string value(s.substr(1, close - 1));
    s.remove_prefix(std::min(s.size(), close + 1));
    return value;
  }
  size_t end = s.find(';');
  if (end == std::string_view::npos) end = s.size();
  std::string value(Trim(s.substr(0, end)));
  s.remove_prefix(end);
  return value;
}

// Moves `rest` (a header's parameters) past the next "key =" and returns
// the key, its value left at the front; nullopt when no parameter is left.
std::optional<std::string_view> NextParameter(std::string_view& rest) {
  while (!rest.empty() && (IsBlank(rest.front()) || rest.front() == ';')) rest.remove_prefix(1);
  size_t equals = rest.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  std::string_view key = Trim(rest.substr(0, equals));
  rest.remove_prefix(equals + 1);
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  return key;
}

enum class DelimiterKind { kNeedMore, kNotDelimiter, kNextPart, kClose };

// What follows "--boundary" decides whether it was a delimiter at all:
// "--" closes the body, blanks and a line end start the next part.
DelimiterKind ClassifyDelimiter(std::string_view after, size_t* consumed) {
  if (after.empty()) return DelimiterKind::kNeedMore;
  if (after[0] == '-') {
    if (after.size() < 2) return DelimiterKind::kNeedMore;
    if (after[1] != '-') return DelimiterKind::kNotDelimiter;
    *consumed = 2;
    return DelimiterKind::kClose;
  }
  size_t i = 0;
  while (i < after.size() && IsBlank(after[i])) {
    if (++i > kMaxTransportPadding) return DelimiterKind::kNotDelimiter;
  }
  if (i == after.size()) return DelimiterKind::kNeedMore;
  if (after[i] == '\n') {
    *consumed = i + 1;
    return DelimiterKind::kNextPart;
  }
  if (after[i] == '\r') {
    if (i + 1 == after.size()) return DelimiterKind::kNeedMore;
    if (after[i + 1] == '\n') {
      *consumed = i + 2;
      return DelimiterKind::kNextPart;
    }
  }
  return DelimiterKind::kNotDelimiter;
}

}  // namespace

std::optional<std::string> MultipartBoundary(std::string_view content_type) {
  size_t semicolon = content_type.find(';');
  if (!EqualsIgnoringCase(Trim(content_type.substr(0, semicolon)), "multipart/form-data")) {
    return std::nullopt;
  }
  if (semicolon == std::string_view::npos) return std::nullopt;
  std::string_view rest = content_type.substr(semicolon + 1);
  while (std::optional<std::string_view> key = NextParameter(rest)) {
    std::string value = TakeValue(rest);
    if (EqualsIgnoringCase(*key, "boundary")) {
      if (value.empty() || value.size() > MultipartReader::kMaxBoundary) return std::nullopt;
      return value;
    }
  }
  return std::nullopt;
}

bool ParseContentDisposition(std::string_view value, PartHeaders* part) {
  size_t semicolon = value.find(';');
  if (!EqualsIgnoringCase(Trim(value.substr(0, semicolon)), "form-data")) return false;
  if (semicolon == std::string_view::npos) return true;
  std::string_view rest = value.substr(semicolon + 1);
  while (std::optional<std::string_view> key = NextParameter(rest)) {
    if (EqualsIgnoringCase(*key, "filename")) {
      part->has_filename = true;
      if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
        part->filename = TakeValue(rest);
      } else {
        // The control sends a bare local path, blanks and all: it runs to
        // the end of the line.
        part->filename = std::string(rest);
        while (!part->filename.empty() && part->filename.back() == '\r') part->filename.pop_back();
        rest = {};
      }
    } else if (EqualsIgnoringCase(*key, "name")) {
      part->name = TakeValue(rest);
    } else {
      TakeValue(rest);
    }
  }
  return true;
}

MultipartReader::MultipartReader(std::string boundary, PartStart on_part)
    : delimiter_("--" + boundary), on_part_(std::move(on_part)) {}

bool MultipartReader::Fail(std::string why) {
  if (state_ != State::kFailed) error_ = std::move(why);
  state_ = State::kFailed;
  sink_ = nullptr;
  pending_.clear();
  return false;
}

bool MultipartReader::Deliver(const char* data, size_t n) {
  if (n == 0 || !sink_) return true;
  if (!sink_(data, n)) return Fail("the receiver of the part stopped");
  return true;
}

bool MultipartReader::Feed(const char* data, size_t n) {
  if (state_ == State::kFailed) return false;
  if (state_ == State::kEpilogue) return true;
  pending_.append(data, n);
  while (true) {
    bool progressed = false;
    switch (state_) {
      case State::kPreamble:
        progressed = StepPreamble();
        break;
      case State::kAfterDelimiter:
        progressed = StepAfterDelimiter();
        break;
      case State::kHeaders:
        progressed = StepHeaders();
        break;
      case State::kContent:
        progressed = StepContent();
        break;
      case State::kEpilogue:
        pending_.clear();
        return true;
      case State::kFailed:
        return false;
    }
    if (!progressed) return state_ != State::kFailed;
  }
}

bool MultipartReader::Finish() {
  if (state_ == State::kEpilogue) return true;
  if (state_ == State::kFailed) return false;
  return Fail(state_ == State::kPreamble ? "the body holds no multipart delimiter"
                                         : "the body ends before its closing delimiter");
}

bool MultipartReader::StepPreamble() {
  size_t at = std::string::npos;
  if (pending_.compare(0, delimiter_.size(), delimiter_) == 0) {
    at = 0;
  } else {
    size_t lf = pending_.find("\n" + delimiter_);
    if (lf != std::string::npos) at = lf + 1;
  }
  if (at == std::string::npos) {
    if (pending_.size() > kMaxPreamble) return Fail("the body holds no multipart delimiter");
    return false;
  }
  pending_.erase(0, at + delimiter_.size());
  state_ = State::kAfterDelimiter;
  return true;
}

bool MultipartReader::StepAfterDelimiter() {
  size_t consumed = 0;
  switch (ClassifyDelimiter(pending_, &consumed)) {
    case DelimiterKind::kNeedMore:
      return false;
    case DelimiterKind::kNotDelimiter:
      return Fail("the opening delimiter is not followed by a line end");
    case DelimiterKind::kClose:
      state_ = State::kEpilogue;
      break;
    case DelimiterKind::kNextPart:
      state_ = State::kHeaders;
      part_ = PartHeaders();
      header_bytes_ = 0;
      break;
  }
  pending_.erase(0, consumed);
  return true;
}

bool MultipartReader::StepHeaders() {
  size_t lf = pending_.find('\n');
  if (lf == std::string::npos) {
    if (pending_.size() > kMaxHeaderBlock) return Fail("a part's headers are too long");
    return false;
  }
  std::string_view line(pending_.data(), lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) {
    pending_.erase(0, lf + 1);
    ++parts_;
    sink_ = on_part_ ? on_part_(part_) : PartSink();
    state_ = State::kContent;
    return true;
  }
  size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string_view name = Trim(line.substr(0, colon));
    std::string_view value = Trim(line.substr(colon + 1));
    if (EqualsIgnoringCase(name, "Content-Disposition")) {
      ParseContentDisposition(value, &part_);
    } else if (EqualsIgnoringCase(name, "Content-Type")) {
      part_.content_type = std::string(value);
    }
  }
  header_bytes_ += lf + 1;
  if (header_bytes_ > kMaxHeaderBlock) return Fail("a part's headers are too long");
  pending_.erase(0, lf + 1);
  return true;
}

bool MultipartReader::StepContent() {
  const std::string needle = "\n" + delimiter_;
  size_t from = 0;
  while (true) {
    size_t p = pending_.find(needle, from);
    if (p == std::string::npos) {
      // Keep what could be the start of a delimiter. A whole match can
      // then never start at the first kept byte (it would have been found
      // now), so the byte before it is always at hand for the line-end rule.
      if (pending_.size() > needle.size()) {
        size_t flush = pending_.size() - needle.size();
        if (!Deliver(pending_.data(), flush)) return false;
        pending_.erase(0, flush);
      }
      return false;
    }
    size_t consumed = 0;
    std::string_view after(pending_);
    after.remove_prefix(p + needle.size());
    DelimiterKind kind = ClassifyDelimiter(after, &consumed);
    if (kind == DelimiterKind::kNotDelimiter) {
      from = p + 1;
      continue;
    }
    if (kind == DelimiterKind::kNeedMore) {
      size_t keep = p > 0 ? p - 1 : 0;
      if (!Deliver(pending_.data(), keep)) return false;
      pending_.erase(0, keep);
      return false;
    }
    size_t end = p;
    if (p > 0 && (pending_[p - 1] == '\r' || pending_[p - 1] == '\n')) end = p - 1;
    if (!Deliver(pending_.data(), end)) return false;
    sink_ = nullptr;
    pending_.erase(0, p + needle.size() + consumed);
    if (kind == DelimiterKind::kClose) {
      state_ = State::kEpilogue;
    } else {
      state_ = State::kHeaders;
      part_ = PartHeaders();
      header_bytes_ = 0;
    }
    return true;
  }
}

}  // namespace sendwell_server
