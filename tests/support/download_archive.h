// A download as the service packs it: one encrypted inner archive per
// document, in order, made by the control's own CZipFile::AddWrapped. The
// documents are first written under `scratch` (an existing folder) by their
// names. For tests linked with the system's code; header-only.
#ifndef SENDWELL_TESTS_SUPPORT_DOWNLOAD_ARCHIVE_H_
#define SENDWELL_TESTS_SUPPORT_DOWNLOAD_ARCHIVE_H_

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "src/upload/zip_file.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

inline void MakeDownloadArchive(const std::string& archive, const std::string& scratch,
                                const std::vector<std::pair<std::string, std::string>>& documents) {
  CZipFile zip(archive.c_str());
  for (size_t i = 0; i < documents.size(); ++i) {
    std::string path = scratch + "/" + documents[i].first;
    WriteFile(path, documents[i].second);
    std::string spec = '"' + path + '"';
    EXPECT_EQ(zip.AddWrapped(static_cast<int>(i), spec.c_str(), nullptr, nullptr), 0)
        << documents[i].first;
  }
}

}  // namespace testing_support

#endif  // SENDWELL_TESTS_SUPPORT_DOWNLOAD_ARCHIVE_H_
