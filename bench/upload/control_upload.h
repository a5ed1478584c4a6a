// SendThroughControl: an upload as a user makes it, for a benchmark's child
// process (after BenchModule has started the module): a control on a page
// of its own, set up as a page sets it (Domain, account names, document
// types, a limit far above the documents), the documents dropped on it,
// Send clicked in the file list that opens, and the confirmation
// acknowledged. The control packs, posts, and waits while the service
// unpacks and stores, so when it returns the documents are stored.
//
// Returns 0 when the control confirmed the upload; otherwise prints to
// stderr what the user was shown instead and returns 1.
#ifndef SENDWELL_BENCH_UPLOAD_CONTROL_UPLOAD_H_
#define SENDWELL_BENCH_UPLOAD_CONTROL_UPLOAD_H_

#include <string>
#include <vector>

namespace bench {

int SendThroughControl(const std::string& domain, const std::string& account,
                       const std::vector<std::string>& documents);

}  // namespace bench

#endif  // SENDWELL_BENCH_UPLOAD_CONTROL_UPLOAD_H_
