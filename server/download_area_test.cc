/*
 * Tests DownloadArea against a real temporary data folder. The fixture creates the scratch folder
 * and a small document, then opens the area. Its helpers prepare an archive and return its
 * lower-case, slash-separated URL, back-date an archive file, and run a half or whole transfer
 * through a Lease. The cases check the offered path and case-insensitive fetching, which archives
 * CleanUp removes for which caller, what Open keeps on a restart, and how DownloadFileName filters
 * names.
 */
#include "server/download_area.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cctype>

#include "server/disk_folder.h"
#include "server/server_test_support.h"
#include "tests/support/temp_dir.h"

namespace sendwell_server {
namespace {

using testing_support::PathExists;
using testing_support::WriteFile;

class DownloadAreaTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(scratch_.c_str(), 0700), 0);
    WriteFile(document_, "the document");
    Open(area_);
  }

  void Open(DownloadArea& area) {
    std::string error;
    ASSERT_TRUE(area.Open(dir_.path(), scratch_, &error)) << error;
  }

  // Prepares the document; returns the URL path a client asks for.
  std::string Prepare(DownloadArea& area) {
    std::string offered;
    std::string error;
    EXPECT_TRUE(area.Prepare({{"Report 2024.txt", document_, 0}}, &offered, &error)) << error;
    std::string url = offered;
    std::replace(url.begin(), url.end(), '\\', '/');
    for (char& c : url) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return url;
  }

  // Makes the archive behind `url` look `hours` old.
  void Age(const std::string& url, int hours) {
    // Folder names keep the token's mixed case while the URL is lower case, so each token is
    // lowered before it is searched for in the URL.
    for (const std::string& token : FolderNames(dir_.path() + "/downloads")) {
      std::string lower = token;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (url.find(lower) == std::string::npos) continue;
      std::string folder = dir_.path() + "/downloads/" + token;
      std::string file = folder + "/" + FolderNames(folder)[0];
      // Both times are moved back because Expired reads the modification time. Two hours is past
      // the one-hour lifetime.
      utimbuf old{time(nullptr) - hours * 3600, time(nullptr) - hours * 3600};
      ASSERT_EQ(utime(file.c_str(), &old), 0);
    }
  }

  // Delivers the first half, then, for a whole transfer, the rest from where it stopped; for a
  // size of 301 that is 150 then 151 bytes. The lease dies at the end of the call, so a half
  // transfer is reported as not whole.
  void Transfer(DownloadArea& area, const std::string& url, const std::string& client, bool whole) {
    std::shared_ptr<DownloadArea::Lease> lease = area.Fetch(url, client);
    ASSERT_TRUE(lease);
    uint64_t half = lease->size() / 2;
    lease->Delivered(0, half);
    if (whole) lease->Delivered(half, lease->size() - half);
  }

  testing_support::ScopedTempDir dir_;
  // Members are built in declaration order, so dir_ exists before these paths are formed from it.
  std::string scratch_ = dir_.path() + "/tmp";
  std::string document_ = dir_.path() + "/document";
  DownloadArea area_;
};

TEST_F(DownloadAreaTest, OffersABackslashPathFetchedInAnyCase) {
  std::string offered;
  std::string error;
  ASSERT_TRUE(area_.Prepare({{"Report 2024.txt", document_, 0}}, &offered, &error)) << error;
  EXPECT_TRUE(sendwell_server_test::IsOfferedPath(offered, "Report2024.ZIP")) << offered;
  std::string slashed = offered;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::string lower = slashed;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& url : {slashed, lower}) {
    std::shared_ptr<DownloadArea::Lease> lease = area_.Fetch(url, "127.0.0.1");
    ASSERT_TRUE(lease) << url;
    EXPECT_GT(lease->size(), 100u);
  }
  // One extra character, or the bare folder, must miss.
  EXPECT_FALSE(area_.Fetch(lower + "x", "127.0.0.1"));
  EXPECT_FALSE(area_.Fetch("/downloads/", "127.0.0.1"));
  // The scratch folder is empty once the archive has been moved out.
  EXPECT_TRUE(FolderNames(scratch_).empty());
}

TEST_F(DownloadAreaTest, CleanUpRemovesOnlyWhatWasServedWholeToTheCaller) {
  const std::string a = "127.0.0.1";
  const std::string b = "127.0.0.2";
  std::string never = Prepare(area_);
  std::string partly = Prepare(area_);
  std::string to_b = Prepare(area_);
  std::string to_a = Prepare(area_);
  // After these calls, a holds partly (not whole) and to_a (whole), b holds to_b whole, and never
  // was not fetched at all.
  Transfer(area_, partly, a, false);
  Transfer(area_, to_b, b, true);
  Transfer(area_, to_a, a, true);
  {
    // Another client sharing the address is still fetching it.
    std::shared_ptr<DownloadArea::Lease> running = area_.Fetch(to_a, a);
    EXPECT_EQ(area_.CleanUp(a), 0);
  }
  // Only to_a goes for a, since to_b was served whole to b.
  EXPECT_EQ(area_.CleanUp(a), 1);
  EXPECT_FALSE(area_.Fetch(to_a, a));
  // These leases die at once without a byte delivered, so they add no whole transfer for a.
  EXPECT_TRUE(area_.Fetch(to_b, a));
  EXPECT_TRUE(area_.Fetch(partly, a));
  EXPECT_TRUE(area_.Fetch(never, a));
  // b's call removes to_b.
  EXPECT_EQ(area_.CleanUp(b), 1);
  EXPECT_EQ(area_.prepared_count(), 2u);

  // Past its lifetime an archive goes, fetched or not.
  Age(never, 2);
  // An address that fetched nothing still removes the expired archive.
  EXPECT_EQ(area_.CleanUp("10.0.0.1"), 1);
  EXPECT_EQ(area_.prepared_count(), 1u);
  // Only the folder of partly remains on disk.
  EXPECT_EQ(FolderNames(dir_.path() + "/downloads").size(), 1u);
}

TEST_F(DownloadAreaTest, StartKeepsYoungArchivesAndDropsOldOnesAndLeftovers) {
  std::string young = Prepare(area_);
  std::string old = Prepare(area_);
  Age(old, 2);
  // A folder with a name that is not a token, and a plain file, are leftovers that Open must
  // remove.
  ASSERT_EQ(mkdir((dir_.path() + "/downloads/half-made").c_str(), 0700), 0);
  WriteFile(dir_.path() + "/downloads/stray-file", "x");

  DownloadArea restarted;
  Open(restarted);
  EXPECT_TRUE(restarted.Fetch(young, "127.0.0.1"));
  EXPECT_FALSE(restarted.Fetch(old, "127.0.0.1"));
  // Only the young archive's folder is left.
  EXPECT_EQ(FolderNames(dir_.path() + "/downloads").size(), 1u);
}

TEST(DownloadFileNameTest, KeepsOnlyCharactersSafeInAUrl) {
  struct Case {
    std::vector<std::string> names;
    std::string file;
  };
  // Bytes that are not ASCII letters or digits are dropped, and a name that keeps none becomes
  // "Documents".
  const Case cases[] = {
      {{"Report 2024.txt"}, "Report2024.ZIP"},
      {{"a-b_c.tar.gz"}, "a-b_ctar.ZIP"},
      {{".profile"}, "profile.ZIP"},
      {{"\xc3\xa9t\xc3\xa9?.doc"}, "t.ZIP"},
      {{"%%%.doc"}, "Documents.ZIP"},
      {{std::string(60, 'x') + ".doc"}, std::string(40, 'x') + ".ZIP"},
      {{"one.txt", "two.txt"}, "Documents.ZIP"},
  };
  for (const Case& c : cases) {
    std::vector<DownloadItem> items;
    for (const std::string& name : c.names) items.push_back({name, "", 0});
    EXPECT_EQ(DownloadFileName(items), c.file) << c.names[0];
  }
}

}  // namespace
}  // namespace sendwell_server
