// Archives no system code would write, for tests of what the unpacking side
// does with them: made by Python's zipfile, which stores entry names exactly
// as given.
#ifndef SENDWELL_TESTS_SUPPORT_PYTHON_ARCHIVE_H_
#define SENDWELL_TESTS_SUPPORT_PYTHON_ARCHIVE_H_

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Writes `archive` with the entries' names (any bytes but NUL) and contents,
// stored uncompressed; fails the test when Python cannot.
void MakeArchiveWithPython(const std::string& archive,
                           const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace testing_support

#endif  // SENDWELL_TESTS_SUPPORT_PYTHON_ARCHIVE_H_
