#include "bench/support/service_endpoint.h"

#include <stdio.h>
#include <stdlib.h>

#include "bench/support/child_process.h"

namespace bench {

bool ServiceEndpoint::Enter() const {
  std::string error;
  if (!netns.empty() && !EnterNetworkNamespace(netns, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  setenv("SSL_CERT_FILE", ca_path.c_str(), 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  return true;
}

}  // namespace bench
