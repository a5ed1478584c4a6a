// The command line of sendwell-server.
//
//   sendwell-server [--bind ADDRESS] [--port N] [--data DIR]
//                   [--cert PEM --key PEM] [--test-routes]
//
// --port 0 (the default) takes any free port; the server prints the one it
// got. Without --data the data folder is $XDG_DATA_HOME/sendwell-server
// (else ~/.local/share/sendwell-server). --cert and --key come together;
// without them the server makes (once) and keeps its own certificate in
// the data folder.
#ifndef SENDWELL_SERVER_SERVER_OPTIONS_H_
#define SENDWELL_SERVER_SERVER_OPTIONS_H_

#include <string>
#include <vector>

namespace sendwell_server {

struct ServerOptions {
  std::string bind_address = "127.0.0.1";
  int port = 0;
  std::string data_dir;
  std::string cert_path;
  std::string key_path;
  bool test_routes = false;
  bool help = false;
};

extern const char kUsage[];

// Parses the arguments after the program name. Returns false with a
// one-line *error for an unknown option, a missing or bad value, or
// --cert without --key (and the reverse).
bool ParseServerOptions(const std::vector<std::string>& args, ServerOptions* options,
                        std::string* error);

// The data folder to use when --data is not given.
std::string DefaultDataDir();

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_SERVER_OPTIONS_H_
