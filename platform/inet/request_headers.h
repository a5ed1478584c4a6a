// RequestHeaders: the header lines a request will send, edited the way
// callers of the classic client edit them.
//
// Header text is one or more "Name: value" lines separated by "\n" or
// "\r\n". A name is compared without regard to case. Text with a line that
// is not a header (no name, a name with blanks or control characters, a
// carriage return or other control character inside a line) is refused
// whole, so nothing a caller passes can smuggle an extra line into the
// request. Plain value; single thread.
#ifndef SENDWELL_PLATFORM_INET_REQUEST_HEADERS_H_
#define SENDWELL_PLATFORM_INET_REQUEST_HEADERS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace inet {

class RequestHeaders {
 public:
  // Adds the lines of `text` according to the HTTP_ADDREQ_FLAG_* bits:
  //   ADD_IF_NEW   a line whose name the request already has is skipped;
  //   REPLACE      the request's lines of that name are removed first, and
  //                the line is added back unless its value is empty (with
  //                REPLACE alone, only where a line of that name existed);
  //   otherwise    the line is appended.
  // Returns false, changing nothing, when `text` is refused.
  bool Add(std::string_view text, uint32_t flags);

  bool Has(std::string_view name) const;
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;  // "Name: value"
};

}  // namespace inet

#endif  // SENDWELL_PLATFORM_INET_REQUEST_HEADERS_H_
