// A disk that fills up while the control packs, downloads or unpacks: each
// run in a child process whose files may not grow past a few kilobytes
// (RLIMIT_FSIZE), as a full disk would stop them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/shell/file_system.h"
#include "platform/ui/backend.h"
#include "src/control/sendwell_ctrl.h"
#include "src/download/overwrite_prompt.h"
#include "src/download/unpacker.h"
#include "tests/support/download_archive.h"
#include "tests/support/embedded_control.h"
#include "tests/support/fake_service.h"
#include "tests/support/module_object.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

constexpr rlim_t kFileLimit = 64 * 1024;

// From here on, no file of this process grows past kFileLimit; a write
// that would fails instead of killing the process.
void FillTheDisk() {
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {kFileLimit, kFileLimit};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// Incompressible bytes, so that packing cannot shrink them under the limit.
std::string Noise(size_t size) {
  std::string data(size, '\0');
  uint32_t x = 2463534242u;
  for (char& c : data) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return data;
}

class DiskFullTest : public testing_support::ModuleObjectTest {
 protected:
  static void SetUpTestSuite() {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ModuleObjectTest::SetUpTestSuite();
  }
  ScopedTempDir dir_;
};

bool PackWithAFullDisk(const std::string& folder) {
  testing_support::FakeService service;
  ui::PageWindow* page = ui::GetBackend().CreatePage(100, 100);
  auto* control = testing_support::EmbedControl(page, 40, 40);
  control->Domain = service.domain();
  control->Acct = std::string(1, 'A');  // (a plain literal trips a false -Wrestrict in GCC 12)
  std::string doc = folder + "/big.bin";
  WriteFile(doc, Noise(4 * kFileLimit));
  control->m_fileQueue = {doc};
  FillTheDisk();
  control->SendFiles();
  std::string message = ui::GetUser().log().back().text;
  return control->m_fileQueue == std::vector<std::string>{doc} && service.requests().empty() &&
         message.find("preparing your files") != std::string::npos;
}

bool UnpackWithAFullDisk(const std::string& folder) {
  std::string archive = folder + "/download.zip";
  testing_support::MakeDownloadArchive(archive, folder, {{"Report.doc", Noise(4 * kFileLimit)}});
  std::string dest = folder + "/dest/";
  std::string workspace = folder + "/ws/";
  mkdir(dest.c_str(), 0700);
  mkdir(workspace.c_str(), 0700);
  WriteFile(dest + "Report.doc", "the user's own");
  // The user overwrites; the disk fills while the new document is written.
  ui::GetUser().AnswerWindow("File Already Exists", [](ui::UserWindow& w) {
    w.click(COverwritePrompt::kIdOverwrite);
    w.key("Enter");
  });
  FillTheDisk();
  UnpackRequest request;
  request.archive = archive;
  request.destination = dest;
  request.workspace = workspace;
  bool failed = UnpackDownload(request) == UnpackOutcome::kFailed;
  return failed && ReadFile(dest + "Report.doc") == "the user's own" &&
         ListFolder(dest).size() == 1;
}

TEST_F(DiskFullTest, PackingStopsWithTheUsualMessageAndKeepsTheQueue) {
  EXPECT_EXIT(exit(PackWithAFullDisk(dir_.path()) ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST_F(DiskFullTest, UnpackingStopsAndTheUsersFileIsKept) {
  EXPECT_EXIT(exit(UnpackWithAFullDisk(dir_.path()) ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace
