// What we pack opens with Info-ZIP and 7-Zip; what they pack opens with us.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dzip/command_records.h"
#include "platform/dzip/test_archives.h"
#include "tests/support/temp_dir.h"

namespace {

using dzip_test::Extract;
using dzip_test::Pack;
using dzip_test::Quote;
using dzip_test::RunCommand;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

class InteropTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"zip", "unzip", "7z"}) {
      if (!dzip_test::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
  }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  std::string NewFolder(const std::string& name) const {
    std::filesystem::create_directories(Path(name));
    return Path(name);
  }

  ScopedTempDir dir_;
};

struct Document {
  const char* name;
  std::string content;
};

std::vector<Document> Documents() {
  return {{"letter.txt", dzip_test::SampleText(200000)},
          {"photo.jpg", dzip_test::RandomBytes(150000, 11)},
          {"empty.doc", ""}};
}

TEST_F(InteropTest, TwoLevelArchiveOpensWithInfoZip) {
  const std::string outer = Path("upload.pcv");
  const std::string inner_folder = NewFolder("Vaultry");
  const auto documents = Documents();
  std::vector<std::string> expected_names;
  for (size_t i = 0; i < documents.size(); ++i) {
    WriteFile(Path(documents[i].name), documents[i].content);
    const std::string inner = inner_folder + "/" + std::to_string(i) + ".z";
    ASSERT_EQ(Pack(inner, Path(documents[i].name), {.password = "ZkqWmPdlaRoTuvXyb"}), kDzipOk);
    ASSERT_EQ(Pack(outer, inner), kDzipOk);
    std::filesystem::remove(inner);
    expected_names.push_back(std::to_string(i) + ".z");
  }
  WriteFile(Path("CMDFILE"), "acct=1\n");
  ASSERT_EQ(Pack(outer, Path("CMDFILE")), kDzipOk);
  expected_names.push_back("CMDFILE");

  std::string listing;
  ASSERT_EQ(RunCommand("unzip -Z1 " + Quote(outer), &listing), 0) << listing;
  std::string names;
  for (const auto& n : expected_names) names += n + "\n";
  EXPECT_EQ(listing, names);
  std::string output;
  EXPECT_EQ(RunCommand("unzip -l " + Quote(outer), &output), 0) << output;
  EXPECT_EQ(RunCommand("unzip -tq " + Quote(outer), &output), 0) << output;

  const std::string unpacked = NewFolder("unpacked");
  ASSERT_EQ(RunCommand("unzip -q " + Quote(outer) + " -d " + Quote(unpacked), &output), 0)
      << output;
  EXPECT_EQ(ReadFile(unpacked + "/CMDFILE"), "acct=1\n");
  for (size_t i = 0; i < documents.size(); ++i) {
    SCOPED_TRACE(documents[i].name);
    const std::string inner = unpacked + "/" + std::to_string(i) + ".z";
    const std::string out = NewFolder("doc" + std::to_string(i));
    ASSERT_EQ(
        RunCommand("unzip -q -P ZkqWmPdlaRoTuvXyb " + Quote(inner) + " -d " + Quote(out), &output),
        0)
        << output;
    EXPECT_EQ(ReadFile(out + "/" + documents[i].name), documents[i].content);
  }
}

TEST_F(InteropTest, EncryptedEntriesOpenWithInfoZipAnd7Zip) {
  const std::string archive = Path("secret.zip");
  const auto documents = Documents();
  for (const auto& d : documents) {
    WriteFile(Path(d.name), d.content);
    ASSERT_EQ(Pack(archive, Path(d.name), {.password = "pw"}), kDzipOk);
  }
  const struct {
    const char* tool;
    const char* command;  // archive, then folder appended
  } peers[] = {{"unzip", "unzip -q -P pw %s -d %s"}, {"7z", "7z x -y -bd -ppw %s -o%s"}};
  for (const auto& peer : peers) {
    SCOPED_TRACE(peer.tool);
    const std::string out = NewFolder(std::string("by-") + peer.tool);
    char command[4096];
    snprintf(command, sizeof(command), peer.command, Quote(archive).c_str(), Quote(out).c_str());
    std::string output;
    ASSERT_EQ(RunCommand(command, &output), 0) << output;
    for (const auto& d : documents) EXPECT_EQ(ReadFile(out + "/" + d.name), d.content) << d.name;
  }
}

TEST_F(InteropTest, EntriesDeflatedInBlocksTestCleanWithInfoZipAnd7Zip) {
  const size_t block = 128u << 10;  // the deflater's block
  const dzip_test::ScopedDeflateThreads threads(3);
  const std::string archive = Path("blocks.zip");
  std::vector<std::pair<std::string, std::string>> documents;
  for (size_t size : {block, block + 1, 9 * block, (1u << 20) + 3 * block + 5}) {
    std::string content = dzip_test::SampleText(size - size / 3);
    content += dzip_test::RandomBytes(size - content.size(), static_cast<unsigned>(size));
    documents.emplace_back(std::to_string(size) + ".txt", content);
    WriteFile(Path(documents.back().first), content);
    ASSERT_EQ(Pack(archive, Path(documents.back().first), {.password = "pw"}), kDzipOk);
  }
  std::string output;
  ASSERT_EQ(RunCommand("unzip -t -P pw " + Quote(archive), &output), 0) << output;
  ASSERT_EQ(RunCommand("7z t -bd -ppw " + Quote(archive), &output), 0) << output;
  const std::string out = NewFolder("by-unzip");
  ASSERT_EQ(RunCommand("unzip -q -P pw " + Quote(archive) + " -d " + Quote(out), &output), 0)
      << output;
  for (const auto& [name, content] : documents) EXPECT_TRUE(ReadFile(out + "/" + name) == content);
}

TEST_F(InteropTest, ArchivesFromInfoZipAnd7ZipExtract) {
  const std::string source = NewFolder("source");
  const auto documents = Documents();
  std::string names;
  for (const auto& d : documents) {
    WriteFile(source + "/" + d.name, d.content);
    names += std::string(" ") + d.name;
  }
  const struct {
    const char* tool;
    std::string command;
  } peers[] = {
      {"zip", "zip -q -9 -P pw ../by-zip.zip" + names},
      {"7z", "7z a -bd -tzip -mem=ZipCrypto -ppw ../by-7z.zip" + names},
  };
  for (const auto& peer : peers) {
    SCOPED_TRACE(peer.tool);
    std::string output;
    ASSERT_EQ(RunCommand("cd " + Quote(source) + " && " + peer.command, &output), 0) << output;
    const std::string archive = Path(std::string("by-") + peer.tool + ".zip");
    const std::string out = NewFolder(std::string("from-") + peer.tool);
    for (const auto& d : documents) {
      ASSERT_EQ(Extract(archive, d.name, out, {.password = "pw"}), kDzipOk) << d.name;
      EXPECT_EQ(ReadFile(out + "/" + d.name), d.content) << d.name;
      // Any password that passes the check byte opens an empty entry.
      if (d.content.empty()) continue;
      const int wrong = Extract(archive, d.name, out, {.password = "wrong"});
      EXPECT_TRUE(DzipIsPasswordFailure(wrong)) << d.name << " gave " << wrong;
    }
  }
}

TEST_F(InteropTest, NonAsciiNamesAreMarkedAsUtf8) {
  const std::string name =
      "\xc3\x9c"
      "berweisung M\xc3\xa4rz.pdf";  // Überweisung März.pdf
  WriteFile(Path(name), "x");
  const std::string archive = Path("names.zip");
  ASSERT_EQ(Pack(archive, Path(name)), kDzipOk);
  // Python decodes a name without the UTF-8 flag as the old DOS code page.
  std::string listed;
  ASSERT_EQ(RunCommand("python3 -c 'import sys, zipfile; "
                       "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).namelist()[0]"
                       ".encode())' " +
                           Quote(archive),
                       &listed),
            0)
      << listed;
  EXPECT_EQ(listed, name);
}

}  // namespace
