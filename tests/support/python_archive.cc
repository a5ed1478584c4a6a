#include "tests/support/python_archive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

void MakeArchiveWithPython(const std::string& archive,
                           const std::vector<std::pair<std::string, std::string>>& entries) {
  auto hex = [](const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
      h += digits[c >> 4];
      h += digits[c & 15];
    }
    return h;
  };
  // Arguments travel as hex, prefixed so that an empty one survives.
  const std::string script =
      "import sys, zipfile\n"
      "args = [bytes.fromhex(a[1:]) for a in sys.argv[2:]]\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    for name, data in zip(args[0::2], args[1::2]):\n"
      "        z.writestr(zipfile.ZipInfo(name.decode()), data)\n";
  const std::string script_path = archive + ".py";
  WriteFile(script_path, script);
  std::string command = "python3 " + Quote(script_path) + " " + Quote(archive);
  for (const auto& [name, content] : entries) {
    command += " x" + hex(name) + " x" + hex(content);
  }
  std::string output;
  ASSERT_EQ(RunCommand(command, &output), 0) << output;
  std::filesystem::remove(script_path);
}

}  // namespace testing_support
