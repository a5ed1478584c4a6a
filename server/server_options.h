// The command line of sendwell-server.
//
//   sendwell-server [--bind ADDRESS] [--port N] [--data DIR]
//                   [--cert PEM --key PEM] [--max-unpacked-bytes N]
//                   [--capture-dir DIR] [--test-routes]
//   sendwell-server password NAME
//   sendwell-server --version | --help
//
// --port 0 (the default) takes any free port; the server prints the one it
// got. Without --data the data folder is $XDG_DATA_HOME/sendwell-server
// (else ~/.local/share/sendwell-server); it holds the documents, their
// index and the prepared downloads. --cert and --key come together;
// without them the server makes (once) and keeps its own certificate in
// the data folder. --max-unpacked-bytes bounds what one upload may unpack
// to; --capture-dir keeps the raw body of every request to the service's
// scripts there. "password NAME" prints the password of the inner archive
// that carries a document called NAME, and exits.
#ifndef SENDWELL_SERVER_SERVER_OPTIONS_H_
#define SENDWELL_SERVER_SERVER_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace sendwell_server {

// What one upload may unpack to unless --max-unpacked-bytes says otherwise.
constexpr uint64_t kDefaultMaxUnpackedBytes = uint64_t{16} << 30;

struct ServerOptions {
  std::string bind_address = "127.0.0.1";
  int port = 0;
  std::string data_dir;
  std::string cert_path;
  std::string key_path;
  uint64_t max_unpacked_bytes = kDefaultMaxUnpackedBytes;
  std::string capture_dir;
  bool test_routes = false;
  bool help = false;
  bool version = false;
  // "password NAME": derive the password for password_name and exit.
  bool derive_password = false;
  std::string password_name;
};

extern const char kUsage[];

// Parses the arguments after the program name. Returns false with a
// one-line *error for an unknown option, a missing or bad value, --cert
// without --key (and the reverse), or "password" without exactly one name.
bool ParseServerOptions(const std::vector<std::string>& args, ServerOptions* options,
                        std::string* error);

// The data folder to use when --data is not given.
std::string DefaultDataDir();

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_SERVER_OPTIONS_H_
