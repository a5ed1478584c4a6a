#include "server/server_options.h"

#include <cstdlib>

namespace sendwell_server {

const char kUsage[] =
    "usage: sendwell-server [--bind ADDRESS] [--port N] [--data DIR]\n"
    "                       [--cert PEM --key PEM] [--max-unpacked-bytes N]\n"
    "                       [--capture-dir DIR] [--test-routes]\n"
    "       sendwell-server password NAME\n"
    "       sendwell-server --version\n";

bool ParseServerOptions(const std::vector<std::string>& args, ServerOptions* options,
                        std::string* error) {
  ServerOptions parsed;
  if (!args.empty() && args[0] == "password") {
    if (args.size() != 2) {
      *error = "password wants exactly one document name";
      return false;
    }
    parsed.derive_password = true;
    parsed.password_name = args[1];
    *options = parsed;
    return true;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        *error = arg + " needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
    } else if (arg == "--version") {
      parsed.version = true;
    } else if (arg == "--test-routes") {
      parsed.test_routes = true;
    } else if (arg == "--bind") {
      if (!value(&parsed.bind_address)) return false;
    } else if (arg == "--data") {
      if (!value(&parsed.data_dir)) return false;
    } else if (arg == "--cert") {
      if (!value(&parsed.cert_path)) return false;
    } else if (arg == "--key") {
      if (!value(&parsed.key_path)) return false;
    } else if (arg == "--capture-dir") {
      if (!value(&parsed.capture_dir)) return false;
    } else if (arg == "--max-unpacked-bytes") {
      std::string text;
      if (!value(&text)) return false;
      if (text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19) {
        *error = "--max-unpacked-bytes wants a number of bytes, not '" + text + "'";
        return false;
      }
      parsed.max_unpacked_bytes = std::stoull(text);
    } else if (arg == "--port") {
      std::string text;
      if (!value(&text)) return false;
      char* end = nullptr;
      long port = std::strtol(text.c_str(), &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) {
        *error = "--port wants a number from 0 to 65535, not '" + text + "'";
        return false;
      }
      parsed.port = static_cast<int>(port);
    } else {
      *error = "unknown argument '" + arg + "'";
      return false;
    }
  }
  if (parsed.cert_path.empty() != parsed.key_path.empty()) {
    *error = "--cert and --key go together";
    return false;
  }
  *options = parsed;
  return true;
}

std::string DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/sendwell-server";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home != '\0' ? home : ".") +
         "/.local/share/sendwell-server";
}

}  // namespace sendwell_server
