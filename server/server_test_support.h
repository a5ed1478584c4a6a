// What the service's tests share: upload bodies and archives made the way
// the control makes them, an HTTPS client for the loopback server, and the
// peer tools (Info-ZIP) that check archives independently.
//
// Test code only; one thread per call. Failures inside the helpers are
// test failures (ADD_FAILURE) and give empty results.
#ifndef SENDWELL_SERVER_SERVER_TEST_SUPPORT_H_
#define SENDWELL_SERVER_SERVER_TEST_SUPPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/loopback_server.h"

namespace sendwell_server_test {

// The multipart framing of the control's upload, byte for byte.
constexpr char kControlContentType[] =
    "multipart/form-data; boundary=---------------------------7d03e333900572";
std::string ControlUploadBody(const std::string& local_path, const std::string& archive);

// The control's command file.
std::string CommandText(const std::string& acct, const std::string& sub_acct,
                        const std::string& folder_id, const std::string& domain,
                        const std::string& target_sub_acct, const std::string& doc_type);

// One entry of a zip made with libzip.
struct ZipEntry {
  ZipEntry(std::string name, std::string content, std::string password = "", bool deflate = true)
      : name(std::move(name)),
        content(std::move(content)),
        password(std::move(password)),
        deflate(deflate) {}
  std::string name;
  std::string content;
  std::string password;  // empty: not encrypted
  bool deflate;
};
// Writes a zip holding `entries` in order to `path`.
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries);
// The bytes of such a zip.
std::string ZipBytes(const std::vector<ZipEntry>& entries);

// The zip with every entry marked as using PKWARE's strong encryption,
// which libzip cannot read.
std::string WithStrongEncryptionFlag(std::string zip);

// An inner archive as the control packs it: the document alone, encrypted
// with the password derived from its name unless `password` says otherwise.
std::string InnerArchive(const std::string& name, const std::string& content,
                         std::optional<std::string> password = std::nullopt);

struct Document {
  std::string name;
  std::string content;
};
// A whole upload archive: "0.z", "1.z", ..., then CMDFILE.
std::string UploadArchive(const std::vector<Document>& documents, const std::string& command);

std::string Derived(const std::string& name);

// An inner archive encrypted with a wrong password that still passes
// ZipCrypto's one-byte check against the name's derived password, so the
// mistake shows only in the data.
std::string InnerArchiveWithLuckyWrongPassword(const std::string& name, const std::string& content);

// Whether `path` is "\Downloads\<16 letters or digits>\<file>".
bool IsOfferedPath(const std::string& path, const std::string& file);

struct HttpReply {
  long status = 0;  // 0: no answer (error says why)
  std::string body;
  std::string head;  // the header lines as received
  std::optional<uint64_t> content_length;
  std::string error;
};

// One request over HTTPS to the loopback server, trusting its certificate.
HttpReply Request(const testing_support::LoopbackServer& server, const std::string& method,
                  const std::string& path, const std::string& body = "",
                  const std::string& content_type = "");
HttpReply PostUpload(const testing_support::LoopbackServer& server, const std::string& archive,
                     const std::string& local_path = "/tmp/Kelmarsh/A1^1700000000^S.pcv");
HttpReply PostForm(const testing_support::LoopbackServer& server, const std::string& path,
                   const std::string& form);

// Runs a shell command; its exit status (-1 when it did not exit).
int RunShell(const std::string& command, std::string* output = nullptr);
std::string ShellQuoted(const std::string& text);

}  // namespace sendwell_server_test

#endif  // SENDWELL_SERVER_SERVER_TEST_SUPPORT_H_
