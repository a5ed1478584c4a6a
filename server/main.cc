// sendwell-server: the reference document service on loopback HTTPS.
//
// Prints exactly one line when it is ready,
//   listening https://ADDRESS:PORT ca=CERT_PEM
// and serves until SIGTERM or SIGINT, then stops cleanly. Routes: the
// upload script (upload_script.h), the download scripts and the archives
// (download_scripts.h), the listing (listing.h), the customer's page
// (customer_page.h) and, with --test-routes, /test/* (test_routes.h).
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "server/customer_page.h"
#include "server/disk_folder.h"
#include "server/document_store.h"
#include "server/download_area.h"
#include "server/download_scripts.h"
#include "server/listing.h"
#include "server/port_hold.h"
#include "server/request_capture.h"
#include "server/server_options.h"
#include "server/test_routes.h"
#include "server/tls_identity.h"
#include "server/upload_script.h"
#include "src/upload/derive_password.h"

namespace {

// Long enough for a client that pauses between pieces of a large upload.
constexpr time_t kSocketTimeoutSeconds = 120;
// Each upload or download holds a worker for its whole transfer; many
// clients (and tests) run a dozen or more at once.
constexpr size_t kWorkerThreads = 32;

int Fail(const std::string& message) {
  std::fprintf(stderr, "sendwell-server: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sendwell_server;
  ServerOptions options;
  std::string error;
  if (!ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "sendwell-server: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options.version) {
    std::printf("sendwell-server %s\n", SENDWELL_VERSION);
    return 0;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    std::printf("Without --data the data folder is %s\n", DefaultDataDir().c_str());
    return 0;
  }
  if (options.derive_password) {
    char password[kDerivedPasswordLength + 1];
    DerivePassword(options.password_name, password);
    if (password[0] == '\0') return Fail("no password can be derived from an empty name");
    std::printf("%s\n", password);
    return 0;
  }
  if (options.data_dir.empty()) options.data_dir = DefaultDataDir();

  // Held before anything is created, so a server refused its port leaves
  // no data folder, certificate or database behind.
  PortHold port_hold;
  if (!port_hold.Hold(options.bind_address, options.port, &error)) return Fail(error);

  TlsIdentity identity;
  if (!PrepareTlsIdentity(options.data_dir, options.cert_path, options.key_path, &identity,
                          &error)) {
    return Fail(error);
  }
  DocumentStore store;
  DownloadArea downloads;
  if (!store.Open(options.data_dir, &error) ||
      !downloads.Open(options.data_dir, store.scratch_dir(), &error)) {
    return Fail(error);
  }
  RequestCapture capture(options.capture_dir);
  if (capture.enabled() && !MakePrivateFolder(options.capture_dir, &error)) return Fail(error);

  // Signals are taken by one thread with sigwait, so the workers started
  // below (which inherit this mask) never see them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  httplib::SSLServer server(identity.cert_path.c_str(), identity.key_path.c_str());
  if (!server.is_valid()) return Fail("cannot set up TLS with " + identity.cert_path);
  // Small answers go out at once instead of waiting on the client's
  // delayed acknowledgement.
  server.set_tcp_nodelay(true);
  server.set_read_timeout(kSocketTimeoutSeconds, 0);
  server.set_write_timeout(kSocketTimeoutSeconds, 0);
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };

  std::atomic<bool> stopping{false};
  if (options.test_routes) RegisterTestRoutes(server, stopping);
  RegisterListing(server, store);
  RegisterCustomerPage(server);
  RegisterUploadScript(server, store, capture, options.max_unpacked_bytes);
  // Last: its route takes every GET path the others did not.
  RegisterDownloadScripts(server, store, downloads, capture);

  server.set_socket_options(ExclusivePortOptions);
  const int port = port_hold.port();
  port_hold.Release();
  errno = 0;
  if (!server.bind_to_port(options.bind_address, port)) {
    // Taken in the moment between the hold and the library's bind.
    return Fail(ListenFailure(options.bind_address, port, errno != 0 ? errno : EADDRINUSE));
  }
  std::printf("listening https://%s:%d ca=%s\n", options.bind_address.c_str(), port,
              identity.cert_path.c_str());
  std::fflush(stdout);

  std::atomic<bool> listening_done{false};
  std::thread signal_waiter([&] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    stopping = true;
    // stop() does nothing before the listen loop runs, and may be called
    // only once while it does.
    while (!listening_done && !server.is_running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!listening_done) server.stop();
  });
  bool listened = server.listen_after_bind();
  listening_done = true;
  if (!stopping) pthread_kill(signal_waiter.native_handle(), SIGTERM);
  signal_waiter.join();
  return listened || stopping ? 0 : 1;
}
