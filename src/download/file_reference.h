// The first reply line of "/ws/xfile.asp" and what the download builds from
// it: the file reference, the URL to fetch and the local archive's name.
#ifndef SENDWELL_SRC_DOWNLOAD_FILE_REFERENCE_H_
#define SENDWELL_SRC_DOWNLOAD_FILE_REFERENCE_H_

#include <string>

struct FileReference {
  std::string path;       // backslashes made slashes, lower case
  std::string url;        // "https://<domain><path>"
  std::string localName;  // the URL's last part: a bare file name
};

enum class ReplyKind {
  kReference,  // *reference is filled
  kError,      // a "$" report: *report holds the text after "$"
  kEmpty,      // no usable line
  kTooLong,    // a reference that would not fit the buffers
  kUnusable,   // a reference that names no file: *report says what is wrong
};

// Reads one reply line (its line end, if any, is not part of it).
ReplyKind ParseLocateReply(const std::string& line, const std::string& domain,
                           FileReference* reference, std::string* report);

#endif  // SENDWELL_SRC_DOWNLOAD_FILE_REFERENCE_H_
