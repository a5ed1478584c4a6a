// MultipartReader: reads a multipart/form-data body as it streams in and
// hands the content of each part to a sink chosen from the part's headers,
// so an upload of gigabytes never sits in memory.
//
// It reads the control's body exactly: the field name in single quotes, an
// unquoted file name with blanks that runs to the end of its line, and two
// bare line feeds before the closing delimiter, which are not part of the
// content. It also reads what browsers send: quoted names, CR LF before a
// delimiter, several parts, a preamble. A part's content ends before the
// delimiter and the line end in front of it: CR LF, else LF LF, else one
// LF. Since a browser always puts CR LF there and the control always LF LF,
// content that itself ends in line feeds is never cut short.
//
// One thread. Feed() pieces in order, then Finish(); after a false result
// the reader stays failed and error() says why in one line.
#ifndef SENDWELL_SERVER_MULTIPART_READER_H_
#define SENDWELL_SERVER_MULTIPART_READER_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sendwell_server {

// What the headers of one part say.
struct PartHeaders {
  std::string name;      // the form field
  std::string filename;  // as sent, not interpreted
  bool has_filename = false;
  std::string content_type;
};

// The boundary parameter of a multipart/form-data Content-Type (quoted or
// not), or nothing for any other type or a missing or oversized boundary.
std::optional<std::string> MultipartBoundary(std::string_view content_type);

// Reads the parameters of a Content-Disposition value into *part; false
// when it is not form-data. Values may be in double quotes, single quotes
// or bare; a bare filename runs to the end of the value, blanks included.
bool ParseContentDisposition(std::string_view value, PartHeaders* part);

class MultipartReader {
 public:
  // Receives content bytes; false stops the reading (the reader fails).
  using PartSink = std::function<bool(const char* data, size_t n)>;
  // Called when a part's headers are complete; returns where its content
  // goes, or an empty function to drop it.
  using PartStart = std::function<PartSink(const PartHeaders& part)>;

  // Limits on what is held in memory while looking for structure.
  static constexpr size_t kMaxPreamble = 64 * 1024;
  static constexpr size_t kMaxHeaderBlock = 16 * 1024;
  static constexpr size_t kMaxBoundary = 70;

  MultipartReader(std::string boundary, PartStart on_part);

  // Takes the next piece of the body; false once the body cannot be read.
  bool Feed(const char* data, size_t n);
  // The body has ended: true when its closing delimiter was seen.
  bool Finish();

  const std::string& error() const { return error_; }
  // Parts whose headers were read.
  int parts() const { return parts_; }

 private:
  enum class State { kPreamble, kAfterDelimiter, kHeaders, kContent, kEpilogue, kFailed };

  bool Fail(std::string why);
  // Each consumes what it can of pending_; false when it needs more bytes
  // (or failed).
  bool StepPreamble();
  bool StepAfterDelimiter();
  bool StepHeaders();
  bool StepContent();
  bool Deliver(const char* data, size_t n);

  std::string delimiter_;  // "--" + boundary
  PartStart on_part_;
  PartSink sink_;
  PartHeaders part_;
  State state_ = State::kPreamble;
  std::string pending_;
  std::string error_;
  size_t header_bytes_ = 0;
  int parts_ = 0;
};

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_MULTIPART_READER_H_
