#include "server/server_test_support.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <zip.h>

#include <algorithm>
#include <cctype>

#include "src/upload/derive_password.h"
#include "tests/support/temp_dir.h"

namespace sendwell_server_test {

using testing_support::ReadFile;

namespace {

std::string ScratchPath(const char* what) {
  static int counter = 0;
  const char* tmp = getenv("TMPDIR");
  return std::string(tmp ? tmp : "/tmp") + "/" + what + "-" + std::to_string(getpid()) + "-" +
         std::to_string(++counter);
}

size_t Collect(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

}  // namespace

std::string ControlUploadBody(const std::string& local_path, const std::string& archive) {
  return "-----------------------------7d03e333900572\r\n"
         "Content-Disposition: form-data; name='FILE1'; filename= " +
         local_path +
         "\r\n"
         "Content-Type: application/octet-stream\r\n\r\n" +
         archive + "\n\n-----------------------------7d03e333900572--\r\n";
}

std::string CommandText(const std::string& acct, const std::string& sub_acct,
                        const std::string& folder_id, const std::string& domain,
                        const std::string& target_sub_acct, const std::string& doc_type) {
  return "$SENDWELL:\n$ACCOUNT:" + acct + "\n$SUBACCT:" + sub_acct + "\n$FOLDERID:" + folder_id +
         "\n$DOMAIN:" + domain + "\n$TARGETSUBACCT:" + target_sub_acct + "\n$DOCTYPE:" + doc_type +
         "\n";
}

void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << "zip_open " << error;
  for (const ZipEntry& e : entries) {
    zip_source_t* source = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
    zip_int64_t i = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_GUESS);
    ASSERT_GE(i, 0) << zip_strerror(archive);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(i),
                             e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, e.deflate ? 9 : 0);
    if (!e.password.empty()) {
      ASSERT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(i), ZIP_EM_TRAD_PKWARE,
                                        e.password.c_str()),
                0);
    }
  }
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

std::string ZipBytes(const std::vector<ZipEntry>& entries) {
  std::string path = ScratchPath("zip");
  WriteZip(path, entries);
  std::string bytes = ReadFile(path);
  unlink(path.c_str());
  return bytes;
}

std::string WithStrongEncryptionFlag(std::string zip) {
  constexpr char kStrongEncryption = 0x40;  // general purpose bit 6
  auto mark = [&](const std::string& signature, size_t flags_offset) {
    for (size_t at = zip.find(signature); at != std::string::npos;
         at = zip.find(signature, at + 1)) {
      zip[at + flags_offset] |= kStrongEncryption;
    }
  };
  mark(std::string("PK\x03\x04", 4), 6);  // local headers
  mark(std::string("PK\x01\x02", 4), 8);  // central directory
  return zip;
}

std::string Derived(const std::string& name) {
  char password[kDerivedPasswordLength + 1];
  DerivePassword(name, password);
  return password;
}

std::string InnerArchive(const std::string& name, const std::string& content,
                         std::optional<std::string> password) {
  return ZipBytes({{name, content, password.value_or(Derived(name))}});
}

std::string UploadArchive(const std::vector<Document>& documents, const std::string& command) {
  std::vector<ZipEntry> entries;
  for (size_t i = 0; i < documents.size(); ++i) {
    entries.push_back({std::to_string(i) + ".z",
                       InnerArchive(documents[i].name, documents[i].content), "", true});
  }
  entries.push_back({"CMDFILE", command, "", true});
  return ZipBytes(entries);
}

std::string InnerArchiveWithLuckyWrongPassword(const std::string& name,
                                               const std::string& content) {
  std::string right = Derived(name);
  std::string path = ScratchPath("lucky");
  for (int k = 0; k < 20000; ++k) {
    std::string wrong = "Wrong" + std::to_string(k);
    WriteZip(path, {{name, content, wrong}});
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    zip_file_t* file = archive ? zip_fopen_index_encrypted(archive, 0, 0, right.c_str()) : nullptr;
    if (file != nullptr) zip_fclose(file);
    if (archive != nullptr) zip_discard(archive);
    if (file != nullptr) {
      std::string bytes = ReadFile(path);
      unlink(path.c_str());
      return bytes;
    }
  }
  unlink(path.c_str());
  ADD_FAILURE() << "no wrong password passed the check";
  return "";
}

bool IsOfferedPath(const std::string& path, const std::string& file) {
  const std::string head = "\\Downloads\\";
  constexpr size_t kToken = 16;
  if (path.size() != head.size() + kToken + 1 + file.size() ||
      path.compare(0, head.size(), head) != 0 || path[head.size() + kToken] != '\\' ||
      path.compare(head.size() + kToken + 1, file.size(), file) != 0) {
    return false;
  }
  return std::all_of(path.begin() + static_cast<long>(head.size()),
                     path.begin() + static_cast<long>(head.size() + kToken),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

HttpReply Request(const testing_support::LoopbackServer& server, const std::string& method,
                  const std::string& path, const std::string& body,
                  const std::string& content_type) {
  HttpReply reply;
  CURL* curl = curl_easy_init();
  std::string url = server.Url(path);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, server.ca_path().c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.head);
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  if (!content_type.empty()) {
    headers = curl_slist_append(headers, ("Content-Type: " + content_type).c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  } else if (method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) reply.content_length = static_cast<uint64_t>(length);
  } else {
    reply.error = curl_easy_strerror(code);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

HttpReply PostUpload(const testing_support::LoopbackServer& server, const std::string& archive,
                     const std::string& local_path) {
  return Request(server, "POST", "/ws/UploadScript1.asp", ControlUploadBody(local_path, archive),
                 kControlContentType);
}

HttpReply PostForm(const testing_support::LoopbackServer& server, const std::string& path,
                   const std::string& form) {
  return Request(server, "POST", path, form, "application/x-www-form-urlencoded");
}

int RunShell(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  int status = pclose(pipe);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace sendwell_server_test
