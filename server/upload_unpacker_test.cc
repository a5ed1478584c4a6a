/*
 * Tests UnpackUpload end to end through a fixture that writes each archive's bytes to one file
 * under a temporary folder and unpacks it into a scratch folder made fresh for every test. One
 * test builds the upload with the external zip tool rather than with the test helpers. One runs a
 * table of bad uploads, each of which must be refused as unreadable with a one-line reason. One
 * checks that the unpacking limit counts the documents' decrypted bytes, not the archive's. After
 * each refusal the scratch folder is checked to be empty, so a refused upload must leave no
 * scratch file behind.
 */
#include "server/upload_unpacker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "server/disk_folder.h"
#include "server/server_test_support.h"
#include "tests/support/sha256.h"
#include "tests/support/temp_dir.h"

namespace sendwell_server {
namespace {

using sendwell_server_test::CommandText;
using sendwell_server_test::Derived;
using sendwell_server_test::InnerArchive;
using sendwell_server_test::ZipBytes;
using sendwell_server_test::ZipEntry;
using testing_support::ReadFile;
using testing_support::WriteFile;

// 2^40 bytes, far beyond any archive built here, so the default limit in Unpack never yields
// kTooLarge.
constexpr uint64_t kNoLimit = uint64_t{1} << 40;

class UploadUnpackerTest : public testing::Test {
 protected:
  // UnpackUpload writes its scratch files into scratch_, so the folder must exist first; it lies
  // inside dir_ and goes away with it.
  void SetUp() override { ASSERT_EQ(mkdir(scratch_.c_str(), 0700), 0); }

  // Each call overwrites the same archive file and reuses upload_ and problem_, so a test that
  // unpacks twice must reset upload_ itself.
  bool Unpack(const std::string& archive, uint64_t limit = kNoLimit) {
    WriteFile(archive_, archive);
    return UnpackUpload(archive_, scratch_, limit, &upload_, &problem_);
  }

  // The account "A1" and the doc type "Invoice" are the fields the Info-ZIP test checks after
  // unpacking.
  std::string Command() const { return CommandText("A1", "S", "F", "D", "T", "Invoice"); }

  testing_support::ScopedTempDir dir_;
  // These initialisers read dir_.path(), which works only because dir_ is declared above them;
  // members are built in declaration order.
  std::string scratch_ = dir_.path() + "/tmp";
  std::string archive_ = dir_.path() + "/upload.pcv";
  UnpackedUpload upload_;
  UploadProblem problem_;
};

// Info-ZIP makes the archives here, so the service reads what an
// independent peer writes, not only what libzip does.
TEST_F(UploadUnpackerTest, UnpacksAnArchiveMadeByInfoZip) {
  // Without the zip tool the test is skipped rather than failed.
  if (sendwell_server_test::RunShell("zip -v >/dev/null") != 0) GTEST_SKIP() << "no zip";
  // The names cover a space, non-ASCII UTF-8 bytes and a document called CMDFILE, which must not
  // be taken for the command file because it sits inside an inner archive. The 100,004-byte
  // content spans two 64 KiB read pieces.
  const std::vector<sendwell_server_test::Document> documents = {
      {"Report 2024.txt", "quarterly figures\n"},
      {"data.bin", std::string(100'000, '\x7f') + "tail"},
      {"r\xc3\xa9sum\xc3\xa9.doc", "cv"},
      {"CMDFILE", "a document that happens to share the command file's name"},
  };
  std::string folder = dir_.path() + "/packing";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::string names;
  for (size_t i = 0; i < documents.size(); ++i) {
    // Each document is zipped from its own folder so the tool stores the bare name with no path in
    // front.
    std::string doc_dir = folder + "/doc" + std::to_string(i);
    ASSERT_EQ(mkdir(doc_dir.c_str(), 0700), 0);
    WriteFile(doc_dir + "/" + documents[i].name, documents[i].content);
    std::string inner = std::to_string(i) + ".z";
    // -9 deflates at the highest level, and -P encrypts with the password derived from the
    // document's name; the inner archive i.z lands in the packing folder through "../".
    ASSERT_EQ(sendwell_server_test::RunShell(
                  "cd " + sendwell_server_test::ShellQuoted(doc_dir) + " && zip -q -9 -P " +
                  sendwell_server_test::ShellQuoted(Derived(documents[i].name)) + " ../" + inner +
                  " " + sendwell_server_test::ShellQuoted(documents[i].name)),
              0);
    // Collects " 0.z 1.z 2.z 3.z" so the outer archive lists the inner archives in document order,
    // before CMDFILE.
    names += " " + inner;
  }
  WriteFile(folder + "/CMDFILE", Command());
  // -0 stores the outer entries uncompressed, and CMDFILE is added plain.
  ASSERT_EQ(sendwell_server_test::RunShell("cd " + sendwell_server_test::ShellQuoted(folder) +
                                           " && zip -q -0 upload.pcv" + names + " CMDFILE"),
            0);

  ASSERT_TRUE(Unpack(ReadFile(folder + "/upload.pcv"))) << problem_.reason;
  EXPECT_EQ(upload_.command.account, "A1");
  EXPECT_EQ(upload_.command.doc_type, "Invoice");
  ASSERT_EQ(upload_.documents.size(), documents.size());
  // Documents come back in inner-archive number order, which is the order they were built in.
  for (size_t i = 0; i < documents.size(); ++i) {
    const UnpackedDocument& got = upload_.documents[i];
    EXPECT_EQ(got.name, documents[i].name);
    EXPECT_EQ(got.size, documents[i].content.size());
    EXPECT_EQ(got.sha256, testing_support::Sha256Hex(documents[i].content));
    EXPECT_EQ(ReadFile(got.file.path()), documents[i].content);
  }
  // Replacing the result destroys its ScratchFiles, which vanish with it, so the scratch folder
  // must then be empty; a leftover would be a file the unpacker made outside the result.
  upload_ = UnpackedUpload();
  EXPECT_TRUE(FolderNames(scratch_).empty());
}

TEST_F(UploadUnpackerTest, RefusesAndLeavesNothing) {
  const std::string good = InnerArchive("good.txt", "fine");
  // Every case built here has a good first document and a valid command file around one varying
  // second entry, so only that entry can cause the refusal.
  auto upload = [&](const std::string& inner_name, const std::string& inner) {
    return ZipBytes({{"0.z", good}, {inner_name, inner}, {"CMDFILE", Command()}});
  };
  // A zip that holds no entries: only its 22-byte end record, starting with the record's
  // signature.
  const std::string empty_zip = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  struct Case {
    const char* what;
    std::string archive;
    std::string reason;  // a piece of it
  };
  const Case cases[] = {
      {"not a zip", "this is no archive", "not a readable zip archive"},
      {"no command file", ZipBytes({{"0.z", good}}), "no command file"},
      {"wrong password", upload("1.z", InnerArchive("b.txt", "secret", "NotTheDerivedOne")),
       "does not open with the password of its name"},
      {"wrong password past the check",
       upload("1.z", sendwell_server_test::InnerArchiveWithLuckyWrongPassword("b.txt", "secret")),
       "does not open with the password of its name"},
      {"two documents in one inner archive",
       upload("1.z",
              ZipBytes({{"b.txt", "1", Derived("b.txt")}, {"c.txt", "2", Derived("c.txt")}})),
       "holds 2 entries"},
      {"empty inner archive", upload("1.z", empty_zip), "holds 0 entries"},
      {"inner archive that is no zip", upload("1.z", "junk"), "not a readable zip archive"},
      {"document not encrypted", upload("1.z", ZipBytes({{"b.txt", "plain"}})), "not encrypted"},
      // Refused before libzip opens it: libzip 1.7 leaks what it builds for
      // a method it cannot read.
      {"document in a method libzip cannot read",
       upload("1.z", sendwell_server_test::WithStrongEncryptionFlag(InnerArchive("b.txt", "x"))),
       "is not supported"},
      {"outer name climbing up", upload("../1.z", InnerArchive("b.txt", "x")), "unsafe entry name"},
      {"outer name absolute", upload("/etc/1.z", InnerArchive("b.txt", "x")), "unsafe entry name"},
      {"outer name with a backslash", upload("a\\1.z", InnerArchive("b.txt", "x")),
       "unsafe entry name"},
      {"document name climbing up", upload("1.z", InnerArchive("../evil.txt", "x")),
       "unsafe document name"},
      {"document in a folder", upload("1.z", InnerArchive("sub/evil.txt", "x")),
       "unsafe document name"},
      {"document name with a line feed", upload("1.z", InnerArchive("a\nb.txt", "x")),
       "unsafe document name"},
      {"unexpected entry", upload("readme.txt", "hello"), "unexpected entry"},
      {"command file without account",
       ZipBytes({{"0.z", good}, {"CMDFILE", CommandText("", "S", "F", "D", "T", "X")}}),
       "names no account"},
      {"command file encrypted", ZipBytes({{"0.z", good}, {"CMDFILE", Command(), "pw"}}),
       "command file is encrypted"},
  };
  // upload_ starts empty and a refusal must leave it unchanged, so its documents stay empty across
  // every case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(Unpack(c.archive));
    EXPECT_EQ(problem_.kind, UploadProblem::kUnreadable);
    EXPECT_NE(problem_.reason.find(c.reason), std::string::npos) << problem_.reason;
    // The reason must fit on one line, as UploadProblem requires.
    EXPECT_EQ(problem_.reason.find('\n'), std::string::npos) << problem_.reason;
    EXPECT_TRUE(upload_.documents.empty());
    EXPECT_TRUE(FolderNames(scratch_).empty());
  }
}

TEST_F(UploadUnpackerTest, TheLimitCountsTheDocumentsBytes) {
  const std::string command = Command();
  // Runs of one repeated byte compress to almost nothing, so only the decrypted sizes can reach
  // the limit.
  auto archive = [&](size_t first, size_t second) {
    return ZipBytes({{"0.z", InnerArchive("a.bin", std::string(first, 'a'))},
                     {"1.z", InnerArchive("b.bin", std::string(second, 'b'))},
                     {"CMDFILE", command}});
  };
  // Both highly compressible: the archive is far smaller than the limit.
  EXPECT_TRUE(Unpack(archive(600, 400), 1000)) << problem_.reason;
  // Drops the first run's scratch files, which the empty-folder checks in the refused runs below
  // would otherwise find.
  upload_ = UnpackedUpload();

  // 600 + 400 = 1000 passed above, so the limit is inclusive. 600 + 401 = 1001 exceeds it only in
  // total, showing that the documents are summed, and 1001 + 0 exceeds it with one document.
  for (auto [first, second] : {std::pair<size_t, size_t>{600, 401}, {1001, 0}}) {
    ASSERT_FALSE(Unpack(archive(first, second), 1000));
    EXPECT_EQ(problem_.kind, UploadProblem::kTooLarge);
    // The reason must name the limit it was measured against.
    EXPECT_NE(problem_.reason.find("1000"), std::string::npos) << problem_.reason;
    EXPECT_TRUE(FolderNames(scratch_).empty());
  }
}

}  // namespace
}  // namespace sendwell_server
