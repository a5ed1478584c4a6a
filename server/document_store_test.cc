#include "server/document_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <thread>

#include "server/disk_folder.h"
#include "tests/support/sha256.h"
#include "tests/support/temp_dir.h"

namespace sendwell_server {
namespace {

using testing_support::PathExists;
using testing_support::ReadFile;
using testing_support::WriteFile;

class DocumentStoreTest : public testing::Test {
 protected:
  void SetUp() override { Reopen(); }

  void Reopen() {
    store_.reset();
    store_ = std::make_unique<DocumentStore>();
    std::string error;
    ASSERT_TRUE(store_->Open(data_, &error)) << error;
  }

  // Stores documents named after their contents under `account`.
  std::vector<int64_t> Add(const std::string& account, const std::vector<std::string>& contents) {
    std::vector<ScratchFile> files(contents.size());
    std::vector<NewDocument> documents;
    for (size_t i = 0; i < contents.size(); ++i) {
      std::string error;
      EXPECT_TRUE(files[i].Create(store_->scratch_dir(), "t-", &error)) << error;
      files[i].Write(contents[i].data(), contents[i].size());
      files[i].SyncAndClose();
      documents.push_back({contents[i] + ".txt", contents[i].size(),
                           testing_support::Sha256Hex(contents[i]), &files[i]});
    }
    std::vector<int64_t> ids;
    std::string error;
    EXPECT_TRUE(
        store_->Add({account, "S", "T", "F", "Type"}, documents, 1'700'000'000, &ids, &error))
        << error;
    return ids;
  }

  testing_support::ScopedTempDir dir_;
  std::string data_ = dir_.path() + "/data";
  std::unique_ptr<DocumentStore> store_;
};

TEST_F(DocumentStoreTest, StoresListsAndFindsByAccount) {
  std::vector<int64_t> a = Add("A1", {"one", "two"});
  std::vector<int64_t> b = Add("B2", {"three"});
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_TRUE(FolderNames(store_->scratch_dir()).empty());

  std::vector<StoredDocument> listed = store_->List(std::string("A1"));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].file_id, a[0]);
  EXPECT_EQ(listed[0].name, "one.txt");
  EXPECT_EQ(listed[0].size, 3u);
  EXPECT_EQ(listed[0].sha256, testing_support::Sha256Hex("one"));
  EXPECT_EQ(listed[0].filing.target_sub_account, "T");
  EXPECT_EQ(listed[0].stored_at, 1'700'000'000);
  EXPECT_EQ(ReadFile(listed[1].path), "two");
  EXPECT_EQ(store_->List(std::nullopt).size(), 3u);
  EXPECT_TRUE(store_->List(std::string("nobody")).empty());

  std::vector<StoredDocument> found;
  int64_t missing = 0;
  ASSERT_TRUE(store_->Find("A1", {a[1], a[0]}, &found, &missing));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "two.txt");
  // Another account's document is not found, like one that never was.
  EXPECT_FALSE(store_->Find("A1", {a[0], b[0]}, &found, &missing));
  EXPECT_EQ(missing, b[0]);
  EXPECT_FALSE(store_->Find("A1", {b[0] + 100}, &found, &missing));
}

TEST_F(DocumentStoreTest, StartUpRepairsWhatACrashLeft) {
  std::vector<int64_t> kept = Add("A1", {"kept"});
  std::vector<int64_t> lost = Add("A1", {"lost"});
  std::vector<StoredDocument> before = store_->List(std::string("A1"));
  store_.reset();
  // A scratch file of an upload in progress, a document moved in whose row
  // was never committed, and a row whose file has gone.
  WriteFile(data_ + "/tmp/upload-abc123", "half a body");
  WriteFile(data_ + "/documents/0123456789abcdef0123456789abcdef", "uncommitted");
  ASSERT_EQ(unlink(before[1].path.c_str()), 0);

  Reopen();
  EXPECT_TRUE(FolderNames(data_ + "/tmp").empty());
  EXPECT_EQ(FolderNames(data_ + "/documents").size(), 1u);
  std::vector<StoredDocument> after = store_->List(std::string("A1"));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].file_id, kept[0]);
  EXPECT_EQ(ReadFile(after[0].path), "kept");
  // Ids are never handed out twice.
  EXPECT_GT(Add("A1", {"new"})[0], lost[0]);
}

TEST_F(DocumentStoreTest, OneServerPerDataFolder) {
  DocumentStore second;
  std::string error;
  EXPECT_FALSE(second.Open(data_, &error));
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
}

TEST_F(DocumentStoreTest, ConcurrentUploadsAreEachStoredOnce) {
  constexpr int kUploads = 16;
  std::vector<std::vector<int64_t>> ids(kUploads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kUploads; ++i) {
    threads.emplace_back([&, i] {
      ids[i] =
          Add("A" + std::to_string(i % 2), {"doc" + std::to_string(i), "x" + std::to_string(i)});
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<int64_t> distinct;
  for (const auto& pair : ids) distinct.insert(pair.begin(), pair.end());
  EXPECT_EQ(distinct.size(), 2u * kUploads);
  std::vector<StoredDocument> all = store_->List(std::nullopt);
  EXPECT_EQ(all.size(), 2u * kUploads);
  for (const StoredDocument& d : all) {
    EXPECT_EQ(ReadFile(d.path) + ".txt", d.name);
  }
  EXPECT_EQ(FolderNames(data_ + "/documents").size(), 2u * kUploads);
}

}  // namespace
}  // namespace sendwell_server
