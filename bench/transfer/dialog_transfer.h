// The control's two transfers, made exactly as the control makes them, for
// a benchmark's child process (after BenchModule has started the module):
//
// UploadThroughDialog: a plain session with the module's name as agent, a
// connection, a POST with the control's flags and HTTP version, the
// declared length, and CXferStatusDlg streaming the file as the request
// body; then the end of the request and the reply drained, as the upload
// does. The endpoint is sendwell-server's /test/echo, whose reply (the
// body's length and SHA-256) tells whether every byte arrived.
//
// DownloadThroughDialog: the download's session (agent and proxy), OpenURL
// on the URL, and CXferStatusDlg writing the body into `destination`.
//
// Both return 0 when the whole transfer went through and was confirmed,
// else a non-zero code after printing what went wrong to stderr.
#ifndef SENDWELL_BENCH_TRANSFER_DIALOG_TRANSFER_H_
#define SENDWELL_BENCH_TRANSFER_DIALOG_TRANSFER_H_

#include <cstdint>
#include <string>

namespace bench {

int UploadThroughDialog(const std::string& host, uint16_t port, const std::string& path,
                        const std::string& file, uint64_t size, const std::string& sha256);

int DownloadThroughDialog(const std::string& url, const std::string& destination, uint64_t size);

}  // namespace bench

#endif  // SENDWELL_BENCH_TRANSFER_DIALOG_TRANSFER_H_
