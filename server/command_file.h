// The command file that travels as the last entry of every upload: where
// the documents of the upload are to be filed.
//
//   $SENDWELL:
//   $ACCOUNT:<value>
//   $SUBACCT:<value>
//   $FOLDERID:<value>
//   $DOMAIN:<value>
//   $TARGETSUBACCT:<value>
//   $DOCTYPE:<value>
//
// Lines end in LF (CR LF is read too); a value is everything after the
// first colon and may be empty. Pure functions, any thread.
#ifndef SENDWELL_SERVER_COMMAND_FILE_H_
#define SENDWELL_SERVER_COMMAND_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace sendwell_server {

// The entry name of the command file in the outer archive.
constexpr char kCommandFileEntry[] = "CMDFILE";
// A real command file is a few hundred bytes.
constexpr size_t kMaxCommandFileBytes = 64 * 1024;

struct UploadCommand {
  std::string account;
  std::string sub_account;
  std::string folder_id;
  std::string domain;
  std::string target_sub_account;
  std::string doc_type;
};

// False with a one-line *error when the text is not a command file, names
// no account, names a key twice, or holds a line that is not "$KEY:value"
// (a value with a line feed in it: filing by half a value would put the
// documents in the wrong place). Keys missing besides ACCOUNT read as
// empty; unknown keys are ignored.
bool ParseCommandFile(std::string_view text, UploadCommand* command, std::string* error);

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_COMMAND_FILE_H_
