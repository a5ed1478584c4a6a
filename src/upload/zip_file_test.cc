// Packing and extraction through CZipFile and the packing dialog, checked
// against Info-ZIP as an independent reader.
#include "src/upload/zip_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/ole_control_module.h"
#include "platform/shell/file_system.h"
#include "platform/ui/scripted_user.h"
#include "src/module/sendwell_app.h"
#include "src/upload/derive_password.h"
#include "src/upload/zip_status_dlg.h"
#include "tests/support/module_object.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

std::string Password(const std::string& name) {
  char out[kDerivedPasswordLength + 1];
  DerivePassword(name, out);
  return out;
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Entry names of an archive, in order, as Info-ZIP lists them.
std::vector<std::string> Names(const std::string& archive) {
  std::vector<std::string> names;
  std::string listing = Shell("unzip -Z1 '" + archive + "'");
  size_t start = 0;
  for (size_t nl; (nl = listing.find('\n', start)) != std::string::npos; start = nl + 1) {
    names.push_back(listing.substr(start, nl - start));
  }
  return names;
}

TEST(DerivePasswordTest, DependsOnTheBareNameOnlyWithoutRegardToCase) {
  struct Same {
    const char* a;
    const char* b;
  };
  const Same same[] = {
      {"Report.DOC", "report.doc"},
      {"report.doc", "\"/home/user/My Files/report.doc\""},
      {"report.doc", "C:\\docs\\report.doc"},
      {"  \"report.doc\" ", "report.doc"},
      {"abcdefghijklmnopq", "abcdefghijklmnopqRest-is-ignored"},
  };
  for (const auto& s : same) EXPECT_EQ(Password(s.a), Password(s.b)) << s.a << " | " << s.b;
  EXPECT_NE(Password("report.doc"), Password("report.docx"));
  EXPECT_NE(Password("a"), Password("b"));
  for (const char* name :
       {"x", "report.doc", "\xC3\xA9t\xC3\xA9.txt", "long name with blanks.pdf"}) {
    std::string p = Password(name);
    ASSERT_EQ(p.size(), kDerivedPasswordLength) << name;
    for (char c : p) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << name;
  }
  EXPECT_EQ(Password("\" \""), "");
  // Pinned: stored archives and the service depend on these never changing.
  EXPECT_EQ(Password("report.doc"), Password("REPORT.DOC"));
  EXPECT_EQ(Password("report.doc"), "ZgbdLsxVWWcbsrLny");
}

class PackingTest : public testing_support::ModuleObjectTest {
 protected:
  std::string Doc(const std::string& relative, const std::string& content) {
    std::string path = dir_.path() + "/" + relative;
    mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
    WriteFile(path, content);
    return path;
  }

  ScopedTempDir dir_;
};

// Records the "All Files" bar as it moves.
class RecordingZipStatusDlg : public CZipStatusDlg {
 public:
  std::vector<int> all;
  void ShowAllFiles(int percent) override {
    all.push_back(percent);
    CZipStatusDlg::ShowAllFiles(percent);
  }
};

TEST_F(PackingTest, PacksEachDocumentInItsOwnEncryptedArchiveAndTheCommandFileLast) {
  std::string first = Doc("a/report.doc", std::string(50000, 'x') + "first");
  std::string second = Doc("b/report.doc", "second, same name, other folder");
  std::string commandFile = Doc("ws/CMDFILE", "$SENDWELL:\n");
  std::vector<std::string> files = {first, second, commandFile};
  RecordingZipStatusDlg dialog;
  dialog.m_strZipName = dir_.path() + "/A1^1^S.pcv";
  dialog.m_pFiles = &files;
  dialog.m_strCommandFile = commandFile;
  dialog.DoModal();
  ASSERT_EQ(dialog.m_nZipResult, 0);
  EXPECT_EQ(dialog.all, (std::vector<int>{33, 66, 100}));
  EXPECT_EQ(ui::GetUser().log()[0].title, "Prepare Files Status");

  EXPECT_EQ(Names(dialog.m_strZipName), (std::vector<std::string>{"0.z", "1.z", "CMDFILE"}));
  std::string out = dir_.path() + "/out";
  mkdir(out.c_str(), 0700);
  // The outer archive and the command file are plain; each inner archive is not.
  EXPECT_EQ(Shell("cd '" + out + "' && unzip -q '" + dialog.m_strZipName + "' && echo ok"), "ok\n");
  EXPECT_EQ(ReadFile(out + "/CMDFILE"), "$SENDWELL:\n");
  std::string password = Password("report.doc");
  for (const auto& [inner, original] : {std::pair{"0.z", first}, std::pair{"1.z", second}}) {
    EXPECT_EQ(Names(out + "/" + inner), std::vector<std::string>{"report.doc"});
    EXPECT_NE(Shell("unzip -p -P wrongpassword '" + out + "/" + inner + "'"), ReadFile(original));
    EXPECT_EQ(Shell("unzip -p -P " + password + " '" + out + "/" + inner + "'"), ReadFile(original))
        << inner;
  }
  // No inner archive or private folder is left behind.
  EXPECT_TRUE(ListFolder(std::string(getenv("TMPDIR")) + "/Vaultry").empty());
}

TEST_F(PackingTest, OneDocumentMovesTheBarToFiftyThenAHundred) {
  std::vector<std::string> files = {Doc("one.txt", "1"), Doc("ws/CMDFILE", "c")};
  RecordingZipStatusDlg dialog;
  dialog.m_strZipName = dir_.path() + "/one.pcv";
  dialog.m_pFiles = &files;
  dialog.m_strCommandFile = files[1];
  dialog.DoModal();
  EXPECT_EQ(dialog.m_nZipResult, 0);
  EXPECT_EQ(dialog.all, (std::vector<int>{50, 100}));
}

TEST_F(PackingTest, AFailureStopsPackingWithItsCodeAndKeepsWhatWasAdded) {
  std::vector<std::string> files = {Doc("ok.txt", "fine"), dir_.path() + "/missing.txt",
                                    Doc("never.txt", "not reached"), Doc("ws/CMDFILE", "c")};
  CZipStatusDlg dialog;
  dialog.m_strZipName = dir_.path() + "/partial.pcv";
  dialog.m_pFiles = &files;
  dialog.m_strCommandFile = files[3];
  dialog.DoModal();
  EXPECT_EQ(dialog.m_nZipResult, kDzipCannotReadInput);
  EXPECT_EQ(Names(dialog.m_strZipName), std::vector<std::string>{"0.z"});
}

TEST_F(PackingTest, ADocumentNamedLikeTheCommandFileIsPackedLikeAnyOther) {
  std::string lookalike = Doc("user/cmdfile", "a user's own document");
  std::string after = Doc("after.txt", "packed after the lookalike");
  std::string commandFile = Doc("ws/CMDFILE", "c");
  std::vector<std::string> files = {lookalike, after, commandFile};
  CZipStatusDlg dialog;
  dialog.m_strZipName = dir_.path() + "/look.pcv";
  dialog.m_pFiles = &files;
  dialog.m_strCommandFile = commandFile;
  dialog.DoModal();
  ASSERT_EQ(dialog.m_nZipResult, 0);
  EXPECT_EQ(Names(dialog.m_strZipName), (std::vector<std::string>{"0.z", "1.z", "CMDFILE"}));
  std::string out = dir_.path() + "/out";
  mkdir(out.c_str(), 0700);
  Shell("cd '" + out + "' && unzip -q '" + dialog.m_strZipName + "'");
  EXPECT_EQ(Shell("unzip -p -P " + Password("cmdfile") + " '" + out + "/0.z'"),
            "a user's own document");
  EXPECT_EQ(Shell("unzip -p -P " + Password("after.txt") + " '" + out + "/1.z'"),
            "packed after the lookalike");
}

TEST_F(PackingTest, ExtractionFallsBackToTheBuiltInPasswordOnly) {
  std::string doc = Doc("src/letter.txt", "dear reader");
  struct Case {
    std::string password;
    bool extracts;
  };
  const Case cases[] = {
      {Password("letter.txt"), true}, {kBuiltInPassword, true}, {"SomeOtherPassword", false}};
  for (const auto& k : cases) {
    std::string archive = dir_.path() + "/inner-" + k.password + ".z";
    Shell("cd '" + dir_.path() + "/src' && zip -q -9 -P " + k.password + " '" + archive +
          "' letter.txt");
    std::string out = dir_.path() + "/x-" + k.password;
    mkdir(out.c_str(), 0700);
    auto zip = std::make_unique<CZipFile>(archive.c_str());
    int result = zip->Extract("\"letter.txt\"", out.c_str(), nullptr, nullptr);
    EXPECT_EQ(result == 0, k.extracts) << k.password << " gave " << result;
    if (k.extracts) {
      EXPECT_EQ(ReadFile(out + "/letter.txt"), "dear reader");
    } else {
      EXPECT_TRUE(DzipIsPasswordFailure(result)) << result;
      EXPECT_FALSE(testing_support::PathExists(out + "/letter.txt"));
    }
  }
  // Without encryption no password is tried at all.
  std::string plain = dir_.path() + "/plain.z";
  Shell("cd '" + dir_.path() + "/src' && zip -q '" + plain + "' letter.txt");
  CZipFile zip(plain.c_str());
  zip.SetPassword(FALSE);
  std::string out = dir_.path() + "/plain-out";
  mkdir(out.c_str(), 0700);
  EXPECT_EQ(zip.Extract("\"letter.txt\"", out.c_str(), nullptr, nullptr), 0);
}

TEST_F(PackingTest, ListingRecordsStartFromThePresetDefaults) {
  UnzipCommandRecord record;
  PresetUnzipCommand(&record);
  // The record is byte-packed: its fields are read by value, never bound
  // to a reference at an unaligned address.
  const int32_t size = record.record_size, index = record.entry_index, decrypt = record.decrypt;
  const char* password = record.password;
  const DzipStatusCallback minor = record.minor_status;
  EXPECT_EQ(size, kUnzipCommandRecordSize);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(decrypt, 1);
  EXPECT_STREQ(password, "Q470635Q");
  EXPECT_EQ(minor, nullptr);
  CZipFile zip("/x.zip");
  zip.SetExtractOption(true);
  zip.SetExtractOption(false);
  std::string archive = Doc("listed.zip", "");
  Shell("cd '" + dir_.path() +
        "' && rm -f listed.zip && echo hi > a.txt && zip -q listed.zip a.txt");
  EntryInfoBlock info{};
  record.operation = kUnzipOperationGetEntryInfo;
  record.archive_path = archive.c_str();
  record.entry_info = &info;
  record.entry_index = 0;
  EXPECT_EQ(dunzipS(&record), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(&info) + 38, "a.txt");
  record.entry_index = 1;
  EXPECT_EQ(dunzipS(&record), kDzipNoSuchEntry);
}

}  // namespace
