// The extraction operation behind dunzipS: writes the entries matching a
// name into a folder, read and decrypted through libzip.
//
// Every matching entry's name must be a bare file name (IsBareFileName);
// otherwise nothing at all is written. Each entry goes to a temporary file
// in the destination and is renamed over its final name only after it was
// read whole and its size and CRC matched, so a failure leaves the
// destination as it was for that entry (entries done before it stay). An
// existing file of that name is replaced; a folder never is. A CRC or data
// error while decrypting is reported as kDzipPasswordDataError, since about
// one wrong password in 128 passes the check byte.
#ifndef SENDWELL_PLATFORM_DZIP_ENTRY_EXTRACTOR_H_
#define SENDWELL_PLATFORM_DZIP_ENTRY_EXTRACTOR_H_

#include <string>

#include "platform/dzip/command_records.h"
#include "platform/dzip/progress_reporter.h"

namespace dzip {

struct ExtractRequest {
  std::string archive_path;
  std::string entry_name;   // matched against each entry's whole stored name
  std::string destination;  // an existing folder
  std::string password;     // empty: none
};

// `major` sees the share of matching entries done, `minor` 0..100 as the
// current entry is read.
DzipResult ExtractMatching(const ExtractRequest& request, ProgressReporter* major,
                           ProgressReporter* minor);

}  // namespace dzip

#endif  // SENDWELL_PLATFORM_DZIP_ENTRY_EXTRACTOR_H_
