// inet_raw: the internet client alone (CHttpFile, no dialog, no clock)
// against the curl tool on loopback, to and from sendwell-server: an upload
// to /test/echo, a download with a Content-Length, and a chunked download,
// whose length the client learns by spooling the body to a temporary file.
// Ours reads and writes in the 8 KB pieces the transfer dialog uses; curl
// discards what it downloads, ours counts it.
//
// Each transfer runs in a process of its own, alternating which side goes
// first; figures are medians of a few rounds. Every transfer is checked:
// the echo must give the upload's length and SHA-256, a download must
// bring the length the server was asked for.
//
// Usage: inet_raw [--rounds N] [--mib N]
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bench/support/child_process.h"
#include "bench/support/figures.h"
#include "bench/support/file_digest.h"
#include "bench/support/server_process.h"
#include "bench/support/service_endpoint.h"
#include "bench/support/work_folder.h"
#include "bench/transfer/pattern_file.h"
#include "platform/inet/internet_exception.h"
#include "platform/inet/internet_session.h"

namespace bench {
namespace {

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kDefaultMiB = 256;
constexpr int kDefaultRounds = 3;
constexpr size_t kUploadPiece = 8192;
constexpr size_t kDownloadPiece = 8191;
constexpr char kAgent[] = "inet_raw";
constexpr char kEchoPath[] = "/test/echo";

int Fail(const char* what, const std::string& detail) {
  fprintf(stderr, "%s: %s\n", what, detail.c_str());
  return 1;
}

// In the measured child.
int OurUpload(const ServiceEndpoint& e, const std::string& file, uint64_t size,
              const std::string& sha256) {
  try {
    CInternetSession session(kAgent);
    std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection(e.host.c_str(), e.port));
    std::unique_ptr<CHttpFile> request(
        connection->OpenRequest("POST", kEchoPath, nullptr, 1, nullptr, "HTTP/1.0",
                                INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE |
                                    INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_AUTO_REDIRECT));
    request->AddRequestHeaders("Content-Type: application/octet-stream\r\n");
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail("upload", "cannot open " + file);
    request->SendRequestEx(size);
    char piece[kUploadPiece];
    ssize_t n;
    while ((n = read(fd, piece, sizeof piece)) > 0) request->Write(piece, static_cast<size_t>(n));
    close(fd);
    request->EndRequest();
    std::string reply;
    char line[1024];
    while (request->ReadString(line, sizeof line)) reply += line;
    uint32_t status = 0;
    uint64_t length = 0;
    std::string digest;
    if (!request->QueryInfoStatusCode(status) || status != 200) {
      return Fail("upload", "status " + std::to_string(status));
    }
    if (!ParseEchoReply(reply, &length, &digest) || length != size || digest != sha256) {
      return Fail("upload", "the server did not receive it whole: " + reply);
    }
    return 0;
  } catch (const CInternetException& e) {
    return Fail("upload", e.text());
  }
}

int OurDownload(const std::string& url, uint64_t size) {
  try {
    CInternetSession session(kAgent);
    std::unique_ptr<CHttpFile> response(session.OpenURL(url.c_str()));
    if (response->GetLength() != size) {
      return Fail("download", "length " + std::to_string(response->GetLength()));
    }
    char piece[kDownloadPiece];
    uint64_t total = 0;
    while (size_t n = response->Read(piece, sizeof piece)) total += n;
    return total == size ? 0 : Fail("download", std::to_string(total) + " bytes");
  } catch (const CInternetException& e) {
    return Fail("download", e.text());
  }
}

struct Figure {
  explicit Figure(const char* figure_name) : name(figure_name) {}
  const char* name;
  Rates ours, peer;
  ChildRun last_ours, last_peer;
  long our_peak_kb = 0, peer_peak_kb = 0;

  void Add(uint64_t bytes, const ChildRun& our_run, const ChildRun& peer_run) {
    ours.Add(bytes, our_run.seconds);
    peer.Add(bytes, peer_run.seconds);
    last_ours = our_run;
    last_peer = peer_run;
    our_peak_kb = std::max(our_peak_kb, our_run.peak_kb);
    peer_peak_kb = std::max(peer_peak_kb, peer_run.peak_kb);
  }
};

double Rate(uint64_t bytes, const ChildRun& run) {
  return run.seconds > 0 ? static_cast<double>(bytes) / 1e6 / run.seconds : 0;
}

int Main(int argc, char** argv) {
  int rounds = kDefaultRounds;
  uint64_t mib = kDefaultMiB;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, atoi(argv[++i]));
    } else if (strcmp(argv[i], "--mib") == 0 && i + 1 < argc) {
      mib = std::max<uint64_t>(1, strtoull(argv[++i], nullptr, 10));
    } else {
      fprintf(stderr, "usage: %s [--rounds N] [--mib N]\n", argv[0]);
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  const uint64_t size = mib * kMiB;
  ScopedWorkFolder work("sendwell-bench-inet-raw");
  const std::string source = work.path() + "/upload.bin";
  const std::string sha = WritePatternFile(source, size);
  if (sha.empty()) return Fail("inet_raw", "cannot write " + source);
  ServerProcess server(work.Subfolder("server"));
  if (!server.ok()) return Fail("inet_raw", server.error());
  const ServiceEndpoint e = server.endpoint();
  const std::string download_url = e.Url("/test/download?bytes=" + std::to_string(size));
  // No Content-Length: the client spools the body to learn its length.
  const std::string chunked_url = download_url + "&framing=chunked";
  const std::string reply = work.path() + "/reply-curl.txt";
  const std::vector<std::string> curl = {"curl", "-sS",      "--fail", "--noproxy",
                                         "*",    "--cacert", e.ca_path};
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), curl.begin(), curl.end());
    return args;
  };
  printf(
      "inet_raw: %llu MiB over loopback HTTPS to and from sendwell-server (%s), CHttpFile in\n"
      "8 KB pieces against the curl tool. Figures are medians of %d rounds; each transfer\n"
      "runs in a process of its own. MB = 10^6 bytes.\n",
      static_cast<unsigned long long>(mib), e.Url("").c_str(), rounds);

  Figure up("upload-loopback-raw"), down("download-loopback-raw"),
      chunked("download-chunked-loopback-raw");
  for (int round = 1; round <= rounds; ++round) {
    const bool ours_first = round % 2 == 1;
    auto pair = [&](const std::function<int()>& ours, const std::vector<std::string>& peer,
                    Figure* figure) {
      ChildRun our_run, peer_run;
      for (int side = 0; side < 2; ++side) {
        if ((side == 0) == ours_first) {
          our_run = RunInChild([&] { return e.Enter() ? ours() : 126; });
        } else {
          peer_run = RunTool(peer);
        }
      }
      if (!our_run.ok() || !peer_run.ok()) {
        fprintf(stderr, "%s failed (ours %d, curl %d)\n", figure->name, our_run.exit_code,
                peer_run.exit_code);
        return false;
      }
      figure->Add(size, our_run, peer_run);
      return true;
    };
    if (!pair([&] { return OurUpload(e, source, size, sha); },
              with({"-o", reply, "-X", "POST", "-H", "Expect:", "-H",
                    "Content-Type: application/octet-stream", "-T", source, e.Url(kEchoPath)}),
              &up)) {
      return 1;
    }
    // curl's reply to its upload: the echo must show every byte arrived.
    uint64_t length = 0;
    std::string digest;
    const std::string echoed = ReadWholeFile(reply);
    if (!ParseEchoReply(echoed, &length, &digest) || length != size || digest != sha) {
      return Fail("inet_raw", "curl's upload did not arrive whole: " + echoed);
    }
    if (!pair([&] { return OurDownload(download_url, size); },
              with({"-o", "/dev/null", download_url}), &down) ||
        !pair([&] { return OurDownload(chunked_url, size); },
              with({"-o", "/dev/null", chunked_url}), &chunked)) {
      return 1;
    }
    printf("  round %d:", round);
    for (const Figure* f : {&up, &down, &chunked}) {
      printf(" %s ours %.1f MB/s (CPU %.2f s), curl %.1f MB/s (CPU %.2f s);", f->name,
             Rate(size, f->last_ours), f->last_ours.cpu_seconds, Rate(size, f->last_peer),
             f->last_peer.cpu_seconds);
    }
    printf("\n");
    fflush(stdout);
  }
  ResultLines results;
  for (const Figure* f : {&up, &down, &chunked}) {
    printf("%s: ours %s, curl %s\n", f->name, f->ours.Describe().c_str(),
           f->peer.Describe().c_str());
    results.AddRatio(f->name, f->ours, f->peer);
  }
  printf(
      "peak resident memory: ours upload %ld KB, download %ld KB, spooled %ld KB; curl upload "
      "%ld KB, download %ld KB\n",
      up.our_peak_kb, down.our_peak_kb, chunked.our_peak_kb, up.peer_peak_kb, down.peer_peak_kb);
  results.AddPeak("rss-upload-raw", up.our_peak_kb);
  results.AddPeak("rss-download-raw", down.our_peak_kb);
  results.AddPeak("rss-download-chunked-raw", chunked.our_peak_kb);
  results.Print();
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::Main(argc, argv); }
