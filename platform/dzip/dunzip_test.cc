// Listing and extraction through dunzipS: the information block, wrong
// passwords, unsafe names, and failures that never harm what is on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/dzip/command_records.h"
#include "platform/dzip/test_archives.h"
#include "tests/support/python_archive.h"
#include "tests/support/temp_dir.h"

namespace {

using dzip_test::Extract;
using dzip_test::List;
using dzip_test::Pack;
using dzip_test::TreeOf;
using testing_support::MakeArchiveWithPython;
using testing_support::PathExists;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

// Each test gets its own temporary folder; Path joins a name onto it, and NewFolder creates that
// folder with its parents and returns its path.
class DunzipTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  std::string NewFolder(const std::string& name) const {
    std::filesystem::create_directories(Path(name));
    return Path(name);
  }

  ScopedTempDir dir_;
};

// The first entry is encrypted, deflated text; the second is random bytes, which deflating cannot
// shrink, so the packer stores it and the listing must report method 0.
TEST_F(DunzipTest, ListingFillsTheBlockInEntryOrder) {
  const std::string archive = Path("a.zip");
  WriteFile(Path("one.txt"), dzip_test::SampleText(10000));
  WriteFile(Path("two.bin"), dzip_test::RandomBytes(1000, 9));
  ASSERT_EQ(Pack(archive, Path("one.txt"), {.password = "pw"}), kDzipOk);
  ASSERT_EQ(Pack(archive, Path("two.bin")), kDzipOk);

  EntryInfoBlock info;
  ASSERT_EQ(List(archive, 0, &info), kDzipOk);
  // Reading the name at kEntryInfoNameOffset rather than through info.name checks the byte-38
  // position that callers of the original block depend on.
  EXPECT_STREQ(reinterpret_cast<const char*>(&info) + kEntryInfoNameOffset, "one.txt");
  EXPECT_EQ(info.entry_index, 0u);
  EXPECT_EQ(info.uncompressed_size, 10000u);
  EXPECT_EQ(info.compression_method, 8);
  EXPECT_EQ(info.flags, kEntryInfoEncrypted);
  ASSERT_EQ(List(archive, 1, &info), kDzipOk);
  EXPECT_STREQ(info.name, "two.bin");
  EXPECT_EQ(info.entry_index, 1u);
  EXPECT_EQ(info.compression_method, 0);
  EXPECT_EQ(info.flags, 0);

  EXPECT_EQ(List(archive, 2, &info), kDzipNoSuchEntry);
  EXPECT_EQ(List(archive, -1, &info), kDzipNoSuchEntry);
  EXPECT_EQ(List(Path("missing.zip"), 0, &info), kDzipCannotOpenArchive);
  WriteFile(Path("text.zip"), "not an archive at all");
  // A missing file and a file that is not an archive must give different results: open failure
  // versus corrupt archive.
  EXPECT_EQ(List(Path("text.zip"), 0, &info), kDzipArchiveCorrupt);
}

TEST_F(DunzipTest, ANameThatDoesNotFitTheBlockFailsWithoutOverrun) {
  // name holds 274 bytes, so 273 characters plus the NUL fill it exactly; 274 characters would
  // need 275 and must be refused.
  const std::string fits(273, 'n');  // 273 characters and the NUL: the last byte
  const std::string too_long(274, 'n');
  const std::string archive = Path("long.zip");
  MakeArchiveWithPython(archive, {{fits, "a"}, {too_long, "b"}});

  // The block sits between guards that must survive.
  struct Guarded {
    unsigned char before[64];
    EntryInfoBlock block;
    unsigned char after[64];
  } g;
  // The second fill undoes what the successful listing wrote, so the check below sees only the
  // failing call and proves it wrote nothing, not even part of a name, inside or around the block.
  std::memset(&g, 0xab, sizeof(g));
  ASSERT_EQ(List(archive, 0, &g.block), kDzipOk);
  EXPECT_EQ(std::string(g.block.name), fits);
  std::memset(&g, 0xab, sizeof(g));
  EXPECT_EQ(List(archive, 1, &g.block), kDzipNameTooLong);
  for (size_t i = 0; i < sizeof(g); ++i) {
    ASSERT_EQ(reinterpret_cast<unsigned char*>(&g)[i], 0xab) << "byte " << i << " changed";
  }
}

TEST_F(DunzipTest, WrongPasswordsAlwaysAnswerAPasswordFailure) {
  const std::string archive = Path("secret.zip");
  const std::string content = dzip_test::SampleText(20000);
  WriteFile(Path("Report.doc"), content);
  ASSERT_EQ(Pack(archive, Path("Report.doc"), {.password = "ZkqWmPdlaRoTuvXyb"}), kDzipOk);
  const std::string out = NewFolder("out");
  WriteFile(out + "/Report.doc", "the user's own file");

  // About one wrong password in 128 passes the check byte; keep trying until
  // that late failure was seen too.
  int late_failures = 0;
  int tries = 0;
  // At least 300 tries, then more until a late failure appears, capped at 3000; at about one in
  // 128, 3000 tries expect some 23 late failures, so reaching the cap without one is very
  // unlikely.
  for (; tries < 3000 && (tries < 300 || late_failures == 0); ++tries) {
    const std::string wrong = "Q" + std::to_string(470635 + tries) + "Q";
    const int r = Extract(archive, "Report.doc", out, {.password = wrong});
    ASSERT_TRUE(DzipIsPasswordFailure(r)) << wrong << " gave " << r;
    // Every result must be a password failure; the late ones, which pass the check byte but fail
    // the CRC, are counted.
    late_failures += r == kDzipPasswordDataError;
  }
  EXPECT_GT(late_failures, 0) << "no wrong password passed the check byte in " << tries;
  // The user's file is untouched and no temporary file is left: the folder holds only Report.doc.
  EXPECT_EQ(ReadFile(out + "/Report.doc"), "the user's own file");
  EXPECT_EQ(TreeOf(out), std::vector<std::string>{"Report.doc"});

  // Without a password the answer is kDzipPasswordRequired, distinct from the wrong-password
  // results above.
  EXPECT_EQ(Extract(archive, "Report.doc", out), kDzipPasswordRequired);
  ASSERT_EQ(Extract(archive, "Report.doc", out, {.password = "ZkqWmPdlaRoTuvXyb"}), kDzipOk);
  EXPECT_EQ(ReadFile(out + "/Report.doc"), content);
}

TEST_F(DunzipTest, UnsafeNamesAreRefusedAndNothingIsWritten) {
  // dest sits two folders deep so that "../" and "../../" land inside the
  // sandbox, where anything written would show.
  const std::string sandbox = NewFolder("sandbox");
  const std::string dest = NewFolder("sandbox/a/dest");
  const std::string absolute = sandbox + "/abs";
  // Parent steps, an absolute path, a step hidden mid-name, a backslash, a subfolder, a folder
  // name, the dot names, the empty name and a drive prefix; each must list as stored yet be
  // refused.
  const std::string names[] = {"../x", absolute, "a/../../x", "..\\x", "sub/x",
                               "x/",   ".",      "..",        "",      "C:\\x"};
  for (const std::string& name : names) {
    SCOPED_TRACE("entry name [" + name + "]");
    const std::string archive = Path("hostile.zip");
    MakeArchiveWithPython(archive, {{name, "payload"}});
    // Listed exactly as stored, so the caller can ask for it.
    EntryInfoBlock info;
    ASSERT_EQ(List(archive, 0, &info), kDzipOk);
    EXPECT_EQ(std::string(info.name), name);
    EXPECT_EQ(Extract(archive, name, dest), kDzipUnsafeEntryName);
    EXPECT_EQ(TreeOf(sandbox), (std::vector<std::string>{"a", "a/dest"}));
  }
}

TEST_F(DunzipTest, ANameHoldingANulIsRefused) {
  const std::string dest = NewFolder("dest");
  const std::string archive = Path("nul.zip");
  MakeArchiveWithPython(archive, {{"evilXname", "payload"}});
  std::string bytes = ReadFile(archive);
  // "evil" is four bytes, so at + 4 is the X; every copy is patched, local and central headers
  // alike, so both headers hold the same name.
  for (size_t at; (at = bytes.find("evilXname")) != std::string::npos;) bytes[at + 4] = '\0';
  WriteFile(archive, bytes);

  EntryInfoBlock info;
  ASSERT_EQ(List(archive, 0, &info), kDzipOk);
  EXPECT_EQ(Extract(archive, info.name, dest), kDzipUnsafeEntryName);
  EXPECT_EQ(Extract(archive, "evil", dest), kDzipNoSuchEntry);
  EXPECT_TRUE(TreeOf(dest).empty());
}

TEST_F(DunzipTest, FailedExtractionKeepsTheExistingFile) {
  const std::string content = dzip_test::SampleText(50000);
  WriteFile(Path("doc.txt"), content);
  const std::string plain = Path("plain.zip");
  const std::string secret = Path("secret.zip");
  // Level 0 stores the plain entry, so the spoiled byte reaches the CRC check directly; the
  // encrypted entry must fail as a password data error instead.
  ASSERT_EQ(Pack(plain, Path("doc.txt"), {.level = 0}), kDzipOk);
  ASSERT_EQ(Pack(secret, Path("doc.txt"), {.password = "pw"}), kDzipOk);
  // Spoil one byte in the middle of each entry's data.
  for (const std::string& archive : {plain, secret}) {
    EntryInfoBlock info;
    ASSERT_EQ(List(archive, 0, &info), kDzipOk);
    std::string bytes = ReadFile(archive);
    // The data is taken to start right after the 30-byte fixed local header and the name, with the
    // entry at the file's start: byte 37 for doc.txt, plus half the stored size to land mid-data.
    bytes[30 + std::strlen(info.name) + info.compressed_size / 2] ^= 0x55;
    WriteFile(archive, bytes);
  }
  const std::string out = NewFolder("out");
  WriteFile(out + "/doc.txt", "kept");

  EXPECT_EQ(Extract(plain, "doc.txt", out), kDzipDataError);
  EXPECT_EQ(Extract(secret, "doc.txt", out, {.password = "pw"}), kDzipPasswordDataError);
  EXPECT_EQ(Extract(plain, "other.txt", out), kDzipNoSuchEntry);
  // Neither failure nor the missing entry may touch the existing file or leave temporaries.
  EXPECT_EQ(ReadFile(out + "/doc.txt"), "kept");
  EXPECT_EQ(TreeOf(out), std::vector<std::string>{"doc.txt"});

  // Where the destination cannot be written.
  EXPECT_EQ(Extract(plain, "doc.txt", Path("no/such/folder")), kDzipCannotWriteOutput);
  EXPECT_EQ(Extract(Path("missing.zip"), "doc.txt", out), kDzipCannotOpenArchive);
}

TEST_F(DunzipTest, AnExistingFileIsReplacedAFolderNever) {
  const std::string content = dzip_test::SampleText(5000);
  WriteFile(Path("doc.txt"), content);
  const std::string archive = Path("a.zip");
  ASSERT_EQ(Pack(archive, Path("doc.txt"), {.password = "pw"}), kDzipOk);

  // Replacing happens with or without the sub-option, so both values must overwrite the old file.
  for (uint16_t sub_options : {uint16_t{0}, kUnzipSubOptionReplaceExisting}) {
    SCOPED_TRACE(sub_options);
    const std::string out = NewFolder("out" + std::to_string(sub_options));
    WriteFile(out + "/doc.txt", "old");
    ASSERT_EQ(Extract(archive, "doc.txt", out, {.password = "pw", .sub_options = sub_options}),
              kDzipOk);
    EXPECT_EQ(ReadFile(out + "/doc.txt"), content);
    EXPECT_EQ(TreeOf(out), std::vector<std::string>{"doc.txt"});
  }

  const std::string out = NewFolder("folder-in-the-way");
  // A folder named doc.txt, with a file inside, stands where the entry would go; it and its
  // contents must survive.
  NewFolder("folder-in-the-way/doc.txt");
  WriteFile(out + "/doc.txt/inside", "mine");
  EXPECT_EQ(Extract(archive, "doc.txt", out, {.password = "pw", .sub_options = 1}),
            kDzipDestinationIsFolder);
  EXPECT_EQ(ReadFile(out + "/doc.txt/inside"), "mine");
  EXPECT_EQ(TreeOf(out), (std::vector<std::string>{"doc.txt", "doc.txt/inside"}));
}

TEST_F(DunzipTest, ProgressFollowsTheEntryBeingRead) {
  // Four MiB of text gives the reader enough to report at least ten minor steps.
  WriteFile(Path("doc.txt"), dzip_test::SampleText(4 << 20));
  const std::string archive = Path("a.zip");
  ASSERT_EQ(Pack(archive, Path("doc.txt"), {.password = "pw"}), kDzipOk);
  dzip_test::StatusLog major, minor;
  ASSERT_EQ(Extract(archive, "doc.txt", NewFolder("out"),
                    {.password = "pw", .major = &major, .minor = &minor}),
            kDzipOk);
  EXPECT_EQ(major.percents, (std::vector<int>{0, 100}));
  EXPECT_GE(minor.percents.size(), 10u);
  EXPECT_EQ(minor.percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(minor.percents.begin(), minor.percents.end()));

  // Stopping it leaves no file behind.
  dzip_test::StatusLog stop;
  // This log is set to stop at 30; extraction must end as aborted and leave neither the file nor a
  // temporary in the folder.
  stop.stop_at = 30;
  const std::string out = NewFolder("stopped");
  EXPECT_EQ(Extract(archive, "doc.txt", out, {.password = "pw", .minor = &stop}), kDzipAborted);
  EXPECT_TRUE(TreeOf(out).empty());
}

}  // namespace

namespace {

// The entry must fail as a data error and leave nothing in dest, neither a partial nor a temporary
// file.
TEST_F(DunzipTest, AnEntryThatInflatesPastItsDeclaredSizeIsCutOffAndNotKept) {
  // A megabyte of zeros that claims to be ten bytes: Python writes it, the
  // sizes are then patched in both headers.
  const std::string archive = Path("bomb.zip");
  const std::string script = Path("bomb.py");
  WriteFile(script,
            "import zipfile, struct, sys\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    z.writestr('bomb.txt', b'\\0' * (1 << 20))\n"
            "data = bytearray(open(sys.argv[1], 'rb').read())\n"
            "local = data.find(b'PK\\x03\\x04'); central = data.find(b'PK\\x01\\x02')\n"
            "struct.pack_into('<I', data, local + 22, 10)\n"
            "struct.pack_into('<I', data, central + 24, 10)\n"
            "open(sys.argv[1], 'wb').write(data)\n");
  ASSERT_EQ(system(("python3 '" + script + "' '" + archive + "'").c_str()), 0);
  const std::string dest = NewFolder("dest");
  EXPECT_EQ(Extract(archive, "bomb.txt", dest), kDzipDataError);
  EXPECT_TRUE(TreeOf(dest).empty());
}

}  // namespace
