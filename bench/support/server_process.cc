#include "bench/support/server_process.h"

#include <stdio.h>
#include <stdlib.h>

#include <sstream>

#include "bench/support/child_process.h"

namespace bench {

std::string ServerBinary() {
  const char* dir = getenv("SENDWELL_BUILD_DIR");
  return std::string(dir && *dir ? dir : SENDWELL_BUILD_DIR) + "/server/sendwell-server";
}

ServerProcess::ServerProcess(const std::string& data_dir, const std::string& bind,
                             const std::string& netns) {
  auto enter = [&netns] {
    std::string why;
    if (netns.empty() || EnterNetworkNamespace(netns, &why)) return true;
    fprintf(stderr, "%s\n", why.c_str());
    return false;
  };
  child_.Start({ServerBinary(), "--bind", bind, "--port", "0", "--data", data_dir, "--test-routes"},
               kStartTimeout, enter, &error_);
}

ServerProcess::~ServerProcess() { child_.Stop(kStopTimeout); }

bool ParseEchoReply(const std::string& reply, uint64_t* length, std::string* sha256) {
  std::istringstream lines(reply);
  std::string key, value;
  bool have_length = false, have_sha = false;
  while (lines >> key >> value) {
    if (key == "length") {
      char* end = nullptr;
      *length = strtoull(value.c_str(), &end, 10);
      have_length = !value.empty() && *end == '\0';
    } else if (key == "sha256") {
      *sha256 = value;
      have_sha = true;
    }
    std::getline(lines, value);
  }
  return have_length && have_sha;
}

}  // namespace bench
