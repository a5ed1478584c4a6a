// Checks a two-level upload archive as an independent reader would, after
// a packing benchmark, so that what was timed is known to be right.
//
// With libzip (not our compression libraries) it checks that the outer
// archive holds "0.z", "1.z", ... for the documents in queue order and
// "CMDFILE" last, unencrypted and equal to the command file; that no outer
// entry is larger than its input; and that every inner archive holds one
// entry, the document under its bare name with its size, encrypted, and
// not larger than its input but for the 12-byte encryption header. Each
// inner archive is then tested by Info-ZIP's `unzip -t` with the password
// derived from the document's name. Inner archives are copied to `scratch`
// one at a time and removed.
#ifndef SENDWELL_BENCH_PACK_ARCHIVE_CHECK_H_
#define SENDWELL_BENCH_PACK_ARCHIVE_CHECK_H_

#include <string>
#include <vector>

#include "bench/pack/document_mix.h"

namespace bench {

struct ArchiveFacts {
  int stored = 0;    // outer entries stored as they are
  int deflated = 0;  // outer entries deflated
  // The most an inner entry grew beyond its document (encryption header).
  long long largest_inner_growth = 0;
};

// True when everything holds; otherwise false with *problem naming the
// first thing that does not.
bool CheckUploadArchive(const std::string& outer, const std::vector<Document>& documents,
                        const std::string& command_file, const std::string& scratch,
                        ArchiveFacts* facts, std::string* problem);

}  // namespace bench

#endif  // SENDWELL_BENCH_PACK_ARCHIVE_CHECK_H_
