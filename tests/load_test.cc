// The reference service under load from separate processes of the control,
// all sharing one user's workspace: 16 uploading at once, then 16
// downloading at once, for SENDWELL_LOAD_SECONDS (60 by default) each; and
// an index that stays consistent when the service is killed in the middle
// of an upload and started again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/inet/internet_session.h"
#include "platform/shell/file_system.h"
#include "platform/ui/backend.h"
#include "platform/ui/clock.h"
#include "src/control/sendwell_ctrl.h"
#include "tests/support/embedded_control.h"
#include "tests/support/module_object.h"
#include "tests/support/server_child.h"
#include "tests/support/sha256.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::BuildDir;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::Sha256Hex;
using testing_support::WriteFile;

constexpr int kProcesses = 16;

int LoadSeconds() {
  const char* text = getenv("SENDWELL_LOAD_SECONDS");
  return text && atoi(text) > 0 ? atoi(text) : 60;
}

// sendwell-server on a data folder of the test's, started and stopped at will.
class Service {
 public:
  explicit Service(std::string data) : data_(std::move(data)) {}
  ~Service() { Kill(); }
  bool Start() {
    std::string error;
    if (!child_.Start({BuildDir() + "/server/sendwell-server", "--port", "0", "--data", data_},
                      std::chrono::seconds(10), nullptr, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
    domain_ = child_.host() + ":" + std::to_string(child_.port());
    setenv("SSL_CERT_FILE", child_.ca_path().c_str(), 1);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    return true;
  }
  void Kill() { child_.Kill(); }
  const std::string& domain() const { return domain_; }
  std::string Get(const std::string& path) {
    CInternetSession session(nullptr);
    std::unique_ptr<CHttpFile> response(session.OpenURL(("https://" + domain_ + path).c_str()));
    std::string body;
    char buffer[8192];
    while (size_t n = response->Read(buffer, sizeof buffer)) body.append(buffer, n);
    return body;
  }

 private:
  std::string data_;
  testing_support::ServerChild child_;
  std::string domain_;
};

// How many times `needle` stands in `text`.
int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class LoadTest : public testing_support::ModuleObjectTest {
 protected:
  // A control of this process, activated on a page of its own.
  CSendwellCtrl* NewControl(const std::string& domain, const std::string& account) {
    auto* control = testing_support::EmbedControl(ui::GetBackend().CreatePage(100, 100), 40, 40);
    control->Domain = domain;
    control->Acct = account;
    control->SubAcct = "S";
    control->TargetSubAcct = "S";
    return control;
  }

  // Runs `work(index)` in kProcesses children at once; true when each
  // exited 0.
  bool InChildren(const std::function<bool(int)>& work) {
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      pid_t child = fork();
      if (child == 0) _exit(work(i) ? 0 : 1);
      children.push_back(child);
    }
    bool ok = true;
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
  }

  ScopedTempDir dir_;
};

TEST_F(LoadTest, SixteenProcessesUploadAtOnceAndEveryDocumentIsStoredOnce) {
  Service service(dir_.path() + "/service");
  ASSERT_TRUE(service.Start());
  const int seconds = LoadSeconds();
  std::string reports = dir_.path() + "/reports";
  mkdir(reports.c_str(), 0700);
  bool ok = InChildren([&](int index) {
    std::string account = "LOAD-" + std::to_string(index);
    CSendwellCtrl* control = NewControl(service.domain(), account);
    std::string docs = dir_.path() + "/docs-" + std::to_string(index);
    mkdir(docs.c_str(), 0700);
    std::string sent;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
      std::string name = "doc-" + std::to_string(n) + ".txt";
      std::string content = account + " document " + std::to_string(n) + " " +
                            std::string(static_cast<size_t>(1000 + n * 37 % 20000), 'x');
      WriteFile(docs + "/" + name, content);
      control->m_fileQueue = {docs + "/" + name};
      control->SendFiles();
      const std::string& message = ui::GetUser().log().back().text;
      if (message.find("have been sent") == std::string::npos) return false;
      sent += name + " " + Sha256Hex(content) + "\n";
    }
    WriteFile(reports + "/" + account, sent);
    return true;
  });
  ASSERT_TRUE(ok) << "an upload failed";
  int total = 0;
  for (int index = 0; index < kProcesses; ++index) {
    std::string account = "LOAD-" + std::to_string(index);
    std::string listing = service.Get("/api/documents?acct=" + account);
    std::string report = ReadFile(reports + "/" + account);
    int documents = 0;
    for (size_t at = 0, nl; (nl = report.find('\n', at)) != std::string::npos; at = nl + 1) {
      std::string line = report.substr(at, nl - at);
      std::string name = line.substr(0, line.find(' '));
      std::string sha = line.substr(line.find(' ') + 1);
      EXPECT_EQ(Count(listing, "\"name\":\"" + name + "\",\"size\""), 1) << account << " " << name;
      EXPECT_NE(listing.find("\"sha256\":\"" + sha + "\""), std::string::npos) << name;
      ++documents;
    }
    EXPECT_EQ(Count(listing, "\"file_id\""), documents) << account;
    total += documents;
  }
  printf("LOAD uploads: %d documents from %d processes in %d s\n", total, kProcesses, seconds);
  EXPECT_GT(total, kProcesses);
}

TEST_F(LoadTest, SixteenProcessesDownloadAtOnceAndEveryCopyIsIdentical) {
  Service service(dir_.path() + "/service");
  ASSERT_TRUE(service.Start());
  const int seconds = LoadSeconds();
  // One document per process, uploaded first.
  std::string docs = dir_.path() + "/docs";
  mkdir(docs.c_str(), 0700);
  std::vector<std::string> ids;
  for (int index = 0; index < kProcesses; ++index) {
    std::string account = "DOWN-" + std::to_string(index);
    std::string path = docs + "/report-" + std::to_string(index) + ".bin";
    std::string content(200000 + index * 1000, static_cast<char>('a' + index));
    WriteFile(path, content);
    CSendwellCtrl* control = NewControl(service.domain(), account);
    control->m_fileQueue = {path};
    control->SendFiles();
    control->Release();
    std::string listing = service.Get("/api/documents?acct=" + account);
    size_t at = listing.find("\"file_id\":");
    ASSERT_NE(at, std::string::npos) << listing;
    ids.push_back(listing.substr(at + 10, listing.find(',', at) - at - 10));
  }
  std::string reports = dir_.path() + "/reports";
  mkdir(reports.c_str(), 0700);
  bool ok = InChildren([&](int index) {
    CSendwellCtrl* control = NewControl(service.domain(), "DOWN-" + std::to_string(index));
    control->FileID = ids[index];
    std::string name = "report-" + std::to_string(index) + ".bin";
    std::string original = ReadFile(docs + "/" + name);
    int fetched = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      std::string out =
          dir_.path() + "/out-" + std::to_string(index) + "-" + std::to_string(fetched);
      mkdir(out.c_str(), 0700);
      ui::GetUser().AnswerFolder(out);
      if (!control->RecvFile()) {
        fprintf(stderr, "process %d: RecvFile failed after %d copies: %s\n", index, fetched,
                ui::GetUser().log().empty() ? "" : ui::GetUser().log().back().text.c_str());
        return false;
      }
      if (ReadFile(out + "/" + name) != original) {
        fprintf(stderr, "process %d: copy %d differs\n", index, fetched);
        return false;
      }
      DeleteFile(out + "/" + name);
      rmdir(out.c_str());
      ++fetched;
    }
    WriteFile(reports + "/" + std::to_string(index), std::to_string(fetched));
    return fetched > 0;
  });
  ASSERT_TRUE(ok) << "a download failed or differed";
  int total = 0;
  for (int index = 0; index < kProcesses; ++index) {
    total += atoi(ReadFile(reports + "/" + std::to_string(index)).c_str());
  }
  printf("LOAD downloads: %d identical copies in %d processes in %d s\n", total, kProcesses,
         seconds);
}

TEST_F(LoadTest, TheIndexStaysConsistentWhenTheServiceIsKilledMidUpload) {
  std::string data = dir_.path() + "/service";
  Service service(data);
  ASSERT_TRUE(service.Start());
  std::string big = dir_.path() + "/big.bin";
  std::string noise(48 << 20, '\0');
  uint32_t x = 88172645u;
  for (char& c : noise) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  WriteFile(big, noise);
  pid_t uploader = fork();
  if (uploader == 0) {
    CSendwellCtrl* control = NewControl(service.domain(), "KILLED");
    control->m_fileQueue = {big};
    control->SendFiles();
    _exit(0);
  }
  // Kill the service while the archive is on its way: once the body it
  // keeps for the upload has grown past a megabyte.
  auto receiving = [&] {
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data, ec)) {
      if (entry.path().filename().string().rfind("upload-", 0) == 0 && entry.is_regular_file(ec) &&
          entry.file_size(ec) > (1u << 20)) {
        return true;
      }
    }
    return false;
  };
  bool caught = false;
  for (int i = 0; i < 6000 && !(caught = receiving()); ++i) usleep(5000);
  EXPECT_TRUE(caught) << "the upload never reached the service";
  service.Kill();
  waitpid(uploader, nullptr, 0);

  ASSERT_TRUE(service.Start());
  std::string listing = service.Get("/api/documents?acct=KILLED");
  EXPECT_EQ(Count(listing, "\"file_id\""), 0) << listing;
  // The service takes uploads again, and nothing half-stored is listed.
  std::string small = dir_.path() + "/after.txt";
  WriteFile(small, "after the restart");
  CSendwellCtrl* control = NewControl(service.domain(), "KILLED");
  control->m_fileQueue = {small};
  control->SendFiles();
  control->Release();
  listing = service.Get("/api/documents?acct=KILLED");
  EXPECT_EQ(Count(listing, "\"file_id\""), 1) << listing;
  EXPECT_NE(listing.find(Sha256Hex("after the restart")), std::string::npos);
}

}  // namespace
