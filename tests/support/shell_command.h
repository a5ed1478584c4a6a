// Running a shell command from a test: other tools (Python, Info-ZIP, 7-Zip)
// make or check the files a test needs.
#ifndef SENDWELL_TESTS_SUPPORT_SHELL_COMMAND_H_
#define SENDWELL_TESTS_SUPPORT_SHELL_COMMAND_H_

#include <string>

namespace testing_support {

// Runs a shell command; its exit status, or -1 when it did not exit normally.
// Standard output and error go to *output when given, else are dropped.
int RunCommand(const std::string& command, std::string* output = nullptr);
bool HaveTool(const std::string& name);
// `s` as one shell word.
std::string Quote(const std::string& s);

}  // namespace testing_support

#endif  // SENDWELL_TESTS_SUPPORT_SHELL_COMMAND_H_
