// The service as the control and an integrator see it: a real
// sendwell-server on loopback HTTPS, real archives, real files.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "server/disk_folder.h"
#include "server/server_test_support.h"
#include "tests/support/loopback_server.h"
#include "tests/support/sha256.h"
#include "tests/support/temp_dir.h"

namespace sendwell_server {
namespace {

using sendwell_server_test::CommandText;
using sendwell_server_test::Derived;
using sendwell_server_test::Document;
using sendwell_server_test::HttpReply;
using sendwell_server_test::PostForm;
using sendwell_server_test::PostUpload;
using sendwell_server_test::Request;
using sendwell_server_test::RunShell;
using sendwell_server_test::ShellQuoted;
using sendwell_server_test::UploadArchive;
using testing_support::LoopbackServer;
using testing_support::ReadFile;
using testing_support::WriteFile;

std::string ServerData(const LoopbackServer& server) { return server.data_dir() + "/server"; }

std::string Listing(const LoopbackServer& server, const std::string& account) {
  return Request(server, "GET", "/api/documents?acct=" + testing_support::UrlEncode(account)).body;
}

// What the control makes of a reply line: slashes, lower case, no line end.
std::string ControlUrlPath(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  for (char& c : line) {
    c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return line;
}

// Every stored file and scratch file of the server.
size_t FilesOnDisk(const LoopbackServer& server) {
  return FolderNames(ServerData(server) + "/documents").size() +
         FolderNames(ServerData(server) + "/tmp").size();
}

const std::vector<Document> kTwoDocuments = {
    {"Report 2024.txt", "quarterly figures\r\n"},
    {"<i>notes & more.txt", std::string(70'000, 'n') + "end"},
};

TEST(ServiceTest, StoresAnUploadAndKeepsItsBodyByteForByte) {
  testing_support::ScopedTempDir capture;
  LoopbackServer server({"--capture-dir", capture.path()});
  ASSERT_TRUE(server.ok());
  std::string archive =
      UploadArchive(kTwoDocuments, CommandText("A1", "", "F7", "127.0.0.1", "T2", "Invoice"));
  std::string path = "/tmp/with blanks/Kelmarsh/A1^1700000000^.pcv";

  HttpReply reply = PostUpload(server, archive, path);
  ASSERT_EQ(reply.status, 200) << reply.error << reply.body;
  EXPECT_EQ(reply.body, "Stored 2 documents: file ids 1,2\r\n");
  EXPECT_EQ(ReadFile(capture.path() + "/000001.body"),
            sendwell_server_test::ControlUploadBody(path, archive));
  EXPECT_NE(
      ReadFile(capture.path() + "/000001.head")
          .find(std::string("Content-Type: ") + sendwell_server_test::kControlContentType + "\n"),
      std::string::npos);

  std::string json = Listing(server, "A1");
  for (const Document& d : kTwoDocuments) {
    EXPECT_NE(json.find("\"name\":\"" + d.name + "\",\"size\":" + std::to_string(d.content.size()) +
                        ",\"sha256\":\"" + testing_support::Sha256Hex(d.content) + "\""),
              std::string::npos)
        << json;
  }
  EXPECT_NE(json.find("\"sub_account\":\"\",\"target_sub_account\":\"T2\",\"folder\":\"F7\","
                      "\"doc_type\":\"Invoice\""),
            std::string::npos)
      << json;
  EXPECT_EQ(Listing(server, "a1"), "{\"account\":\"a1\",\"documents\":[]}\n");

  std::string page = Request(server, "GET", "/documents").body;
  EXPECT_NE(page.find("&lt;i&gt;notes &amp; more.txt"), std::string::npos);
  EXPECT_EQ(page.find("<i>notes"), std::string::npos);
}

TEST(ServiceTest, ServesTheCustomersPageAsInTheTreeWithScriptsFromItselfOnly) {
  LoopbackServer server;
  ASSERT_TRUE(server.ok());
  struct Case {
    const char* path;
    const char* file;
    const char* content_type;
  };
  const Case cases[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/page.js", "page.js", "text/javascript; charset=utf-8"},
      {"/page.css", "page.css", "text/css; charset=utf-8"},
  };
  for (const Case& c : cases) {
    HttpReply reply = Request(server, "GET", c.path);
    ASSERT_EQ(reply.status, 200) << c.path << ": " << reply.error;
    EXPECT_EQ(reply.body, ReadFile(std::string(SENDWELL_SOURCE_DIR "/server/page/") + c.file))
        << c.path;
    EXPECT_NE(reply.head.find(std::string("Content-Type: ") + c.content_type + "\r\n"),
              std::string::npos)
        << reply.head;
    // No inline script may ever run: a stored name is then only text.
    EXPECT_NE(reply.head.find("Content-Security-Policy: default-src 'none'; script-src 'self'; "),
              std::string::npos)
        << reply.head;
    EXPECT_EQ(reply.head.find("unsafe"), std::string::npos) << reply.head;
  }
  EXPECT_NE(Request(server, "GET", "/pagexjs").body,
            ReadFile(SENDWELL_SOURCE_DIR "/server/page/page.js"));
}

TEST(ServiceTest, ARefusedUploadLeavesNothingStored) {
  LoopbackServer server({"--max-unpacked-bytes", "1000"});
  ASSERT_TRUE(server.ok());
  const std::string command = CommandText("A1", "S", "F", "D", "T", "X");
  const std::string good = UploadArchive({{"a.txt", "small"}}, command);
  const std::string body = sendwell_server_test::ControlUploadBody("/tmp/x.pcv", good);
  const std::string wrong_password = sendwell_server_test::ZipBytes(
      {{"0.z", sendwell_server_test::InnerArchive("a.txt", "x")},
       {"1.z", sendwell_server_test::InnerArchive("b.txt", "y", "not-derived")},
       {"CMDFILE", command}});
  struct Case {
    const char* what;
    std::string body;
    std::string content_type;
    long status;
  };
  const Case cases[] = {
      {"wrong password", sendwell_server_test::ControlUploadBody("/tmp/x.pcv", wrong_password),
       sendwell_server_test::kControlContentType, 400},
      {"body without its closing delimiter", body.substr(0, body.size() - 30),
       sendwell_server_test::kControlContentType, 400},
      {"garbage", "no multipart here", sendwell_server_test::kControlContentType, 400},
      {"not multipart", body, "application/octet-stream", 400},
      {"over the unpacking limit",
       sendwell_server_test::ControlUploadBody(
           "/tmp/x.pcv", UploadArchive({{"big.txt", std::string(1001, 'b')}}, command)),
       sendwell_server_test::kControlContentType, 413},
  };
  for (const Case& c : cases) {
    HttpReply reply = Request(server, "POST", "/ws/UploadScript1.asp", c.body, c.content_type);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.error << reply.body;
    EXPECT_EQ(std::count(reply.body.begin(), reply.body.end(), '\n'), 1) << reply.body;
    EXPECT_EQ(Listing(server, "A1"), "{\"account\":\"A1\",\"documents\":[]}\n") << c.what;
    EXPECT_EQ(FilesOnDisk(server), 0u) << c.what;
  }
  EXPECT_EQ(Request(server, "POST", "/ws/UploadScript1.asp", body,
                    sendwell_server_test::kControlContentType)
                .status,
            200);
}

class DownloadTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    HttpReply reply = PostUpload(
        server_, UploadArchive(kTwoDocuments, CommandText("A 1&2", "S", "F", "D", "T", "X")));
    ASSERT_EQ(reply.status, 200) << reply.body;
  }

  // Asks for `ids` of the account the way the control does (encoded).
  HttpReply Locate(const std::string& ids, const std::string& account = "A 1&2") {
    return PostForm(server_, "/ws/xfile.asp",
                    "acct=" + testing_support::UrlEncode(account) + "&FileID=" +
                        testing_support::UrlEncode(ids) + "&subacct=S&targetSubAcct=T");
  }

  // Unpacks a fetched archive with Info-ZIP and returns each document.
  std::vector<std::string> UnpackWithInfoZip(const std::string& archive,
                                             const std::vector<std::string>& names) {
    testing_support::ScopedTempDir dir;
    WriteFile(dir.path() + "/download.zip", archive);
    std::string output;
    EXPECT_EQ(RunShell("cd " + ShellQuoted(dir.path()) + " && unzip -q download.zip", &output), 0)
        << output;
    std::vector<std::string> documents;
    for (size_t i = 0; i < names.size(); ++i) {
      std::string inner = std::to_string(i) + ".z";
      EXPECT_EQ(RunShell("cd " + ShellQuoted(dir.path()) + " && unzip -q -P " +
                             ShellQuoted(Derived(names[i])) + " " + inner,
                         &output),
                0)
          << output;
      documents.push_back(ReadFile(dir.path() + "/" + names[i]));
    }
    return documents;
  }

  LoopbackServer server_;
};

TEST_F(DownloadTest, PreparesOneOrSeveralDocumentsAsTwoLevelArchives) {
  if (RunShell("unzip -v >/dev/null") != 0) GTEST_SKIP() << "no unzip";
  struct Case {
    std::string ids;
    std::string file;
    std::vector<size_t> documents;
  };
  const Case cases[] = {
      {"1", "Report2024.ZIP", {0}},
      {"2, 1,2", "Documents.ZIP", {1, 0}},
  };
  for (const Case& c : cases) {
    HttpReply located = Locate(c.ids);
    ASSERT_EQ(located.status, 200);
    EXPECT_TRUE(located.body.size() > 2 && located.body.substr(located.body.size() - 2) == "\r\n" &&
                sendwell_server_test::IsOfferedPath(located.body.substr(0, located.body.size() - 2),
                                                    c.file))
        << located.body;
    HttpReply fetched = Request(server_, "GET", ControlUrlPath(located.body));
    ASSERT_EQ(fetched.status, 200) << c.ids;
    ASSERT_TRUE(fetched.content_length);
    EXPECT_EQ(*fetched.content_length, fetched.body.size());
    std::vector<std::string> names;
    for (size_t i : c.documents) names.push_back(kTwoDocuments[i].name);
    std::vector<std::string> unpacked = UnpackWithInfoZip(fetched.body, names);
    for (size_t k = 0; k < c.documents.size(); ++k) {
      EXPECT_EQ(unpacked[k], kTwoDocuments[c.documents[k]].content) << names[k];
    }
  }
}

TEST_F(DownloadTest, ReportsWhatItCannotServeInADollarLine) {
  struct Case {
    std::string form;
    std::string line;
  };
  const Case cases[] = {
      {"acct=A+1%262&FileID=999&subacct=&targetSubAcct=", "$File 999 was not found.\r\n"},
      {"acct=B2&FileID=1&subacct=&targetSubAcct=", "$File 1 was not found.\r\n"},
      {"acct=A+1%262&FileID=1,999", "$File 999 was not found.\r\n"},
      {"acct=A+1%262&FileID=1;2", "$'1;2' is not a file id.\r\n"},
      {"acct=A+1%262&FileID=", "$No file was asked for.\r\n"},
      {"FileID=1", "$No account was given.\r\n"},
      {"", "$No account was given.\r\n"},
  };
  for (const Case& c : cases) {
    HttpReply reply = PostForm(server_, "/ws/xfile.asp", c.form);
    EXPECT_EQ(reply.status, 200) << c.form;
    EXPECT_EQ(reply.body, c.line) << c.form;
  }
  EXPECT_EQ(FolderNames(ServerData(server_) + "/downloads").size(), 0u);
  EXPECT_EQ(Request(server_, "GET", "/downloads/nothing/here.zip").status, 404);
}

TEST_F(DownloadTest, CleanUpRemovesOnlyArchivesServedWhole) {
  std::string whole = ControlUrlPath(Locate("1").body);
  std::string partly = ControlUrlPath(Locate("2").body);
  std::string never = ControlUrlPath(Locate("1,2").body);
  ASSERT_EQ(Request(server_, "GET", whole).status, 200);
  {
    CURL* curl = curl_easy_init();
    std::string url = server_.Url(partly);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, server_.ca_path().c_str());
    curl_easy_setopt(curl, CURLOPT_RANGE, "0-99");
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    curl_easy_cleanup(curl);
  }
  HttpReply cleaned = Request(server_, "POST", "/ws/cleanup.asp", "", "");
  EXPECT_EQ(cleaned.status, 200);
  EXPECT_EQ(cleaned.body, "Removed 1 prepared archive\r\n");
  EXPECT_EQ(Request(server_, "GET", whole).status, 404);
  EXPECT_EQ(Request(server_, "GET", partly).status, 200);
  EXPECT_EQ(Request(server_, "POST", "/ws/cleanup.asp").body, "Removed 1 prepared archive\r\n");
  EXPECT_EQ(Request(server_, "GET", never).status, 200);
}

TEST(ServiceTest, ConcurrentUploadsAreEachStoredOnce) {
  LoopbackServer server;
  ASSERT_TRUE(server.ok());
  constexpr int kUploads = 16;
  std::vector<HttpReply> replies(kUploads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kUploads; ++i) {
    std::string archive =
        UploadArchive({{"one-" + std::to_string(i) + ".txt", std::string(20'000 + i, 'a' + i % 26)},
                       {"two-" + std::to_string(i) + ".txt", "second"}},
                      CommandText("A1", "S" + std::to_string(i), "F", "D", "T", "X"));
    threads.emplace_back([&, i, archive] { replies[i] = PostUpload(server, archive); });
  }
  for (std::thread& t : threads) t.join();
  for (const HttpReply& reply : replies) EXPECT_EQ(reply.status, 200) << reply.error << reply.body;
  std::string json = Listing(server, "A1");
  for (int i = 0; i < kUploads; ++i) {
    for (const char* prefix : {"\"name\":\"one-", "\"name\":\"two-"}) {
      std::string name = prefix + std::to_string(i) + ".txt\"";
      size_t first = json.find(name);
      EXPECT_NE(first, std::string::npos) << name;
      EXPECT_EQ(json.find(name, first + 1), std::string::npos) << name;
    }
  }
  EXPECT_EQ(FolderNames(ServerData(server) + "/documents").size(), 2u * kUploads);
}

TEST(ServiceTest, ComesBackConsistentAfterBeingKilledMidUpload) {
  testing_support::ScopedTempDir data;
  const std::string command = CommandText("A1", "S", "F", "D", "T", "X");
  auto server = std::make_unique<LoopbackServer>(std::vector<std::string>{"--data", data.path()});
  ASSERT_TRUE(server->ok());
  ASSERT_EQ(PostUpload(*server, UploadArchive({{"kept.txt", "kept"}}, command)).status, 200);

  // An upload that stops half-way and waits, until the server is gone.
  std::string body = sendwell_server_test::ControlUploadBody(
      "/tmp/x.pcv", UploadArchive({{"lost.bin", std::string(4'000'000, 'l')}}, command) +
                        std::string(2'000'000, 'z'));
  struct Sender {
    const std::string* body;
    size_t sent = 0;
    std::atomic<bool> server_gone{false};
  } sender{&body};
  std::thread upload([&] {
    CURL* curl = curl_easy_init();
    std::string url = server->Url("/ws/UploadScript1.asp");
    curl_slist* headers = curl_slist_append(
        nullptr,
        (std::string("Content-Type: ") + sendwell_server_test::kControlContentType).c_str());
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, server->ca_path().c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_READDATA, &sender);
    curl_easy_setopt(
        curl, CURLOPT_READFUNCTION, +[](char* out, size_t size, size_t n, void* user) {
          auto* s = static_cast<Sender*>(user);
          if (s->sent >= s->body->size() / 2) {
            while (!s->server_gone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return static_cast<size_t>(CURL_READFUNC_ABORT);
          }
          size_t piece = std::min(size * n, s->body->size() / 2 - s->sent);
          std::memcpy(out, s->body->data() + s->sent, piece);
          s->sent += piece;
          return piece;
        });
    curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto scratch_size = [&] {
    struct stat st;
    for (const std::string& name : FolderNames(data.path() + "/tmp")) {
      if (stat((data.path() + "/tmp/" + name).c_str(), &st) == 0 && st.st_size > 1'000'000) {
        return true;
      }
    }
    return false;
  };
  while (!scratch_size() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(scratch_size()) << "the upload never reached the server";
  server->Kill();
  sender.server_gone = true;
  upload.join();

  server = std::make_unique<LoopbackServer>(std::vector<std::string>{"--data", data.path()});
  ASSERT_TRUE(server->ok());
  EXPECT_TRUE(FolderNames(data.path() + "/tmp").empty());
  std::string json = Listing(*server, "A1");
  EXPECT_NE(json.find("\"file_id\":1,\"name\":\"kept.txt\""), std::string::npos) << json;
  EXPECT_EQ(json.find("lost.bin"), std::string::npos) << json;
  EXPECT_EQ(PostUpload(*server, UploadArchive({{"after.txt", "after"}}, command)).body,
            "Stored 1 document: file ids 2\r\n");
}

TEST(ServiceTest, PrintsTheDerivedPasswordForIntegrators) {
  std::string binary = testing_support::BuildDir() + "/server/sendwell-server";
  std::string output;
  EXPECT_EQ(RunShell(ShellQuoted(binary) + " password 'Report 2024.txt'", &output), 0);
  EXPECT_EQ(output, Derived("Report 2024.txt") + "\n");
  EXPECT_EQ(RunShell(ShellQuoted(binary) + " password", &output), 2);
}

}  // namespace
}  // namespace sendwell_server
