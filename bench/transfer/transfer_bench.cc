// transfer: the control's uploads and downloads through CXferStatusDlg,
// against the curl tool, to and from sendwell-server in the same run.
//
// Each transfer runs in a process of its own: ours starts the module
// object and runs the dialog on the real clock (its timed chunking shows
// as it would for a user); the peer is `curl`. Every transfer is checked:
// the server's echo of an upload must give the file's length and SHA-256,
// a download must reproduce the server's pattern byte for byte.
//
//   1. loopback: 256 MiB up and down, a few rounds, alternating sides;
//      then 1 MiB, to split each side's time into what a transfer takes
//      before its bytes move and the rate of the rest;
//   2. shaped links: two network namespaces of our own joined by a veth,
//      tbf for the rate and a relay of ours holding each direction for
//      half the round trip; first the relay alone, unshaped, to show how
//      much it carries. A LAN (1 Gbit/s, 2 ms round trip) and a long link
//      (100 Mbit/s, 20 ms). Needs root; without it these are reported as
//      not measured;
//   3. peak resident memory of our 1 GiB upload and download.
//
// Usage: transfer [--rounds N] [--mib N] [--loopback-only]
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/shaped_link/shaped_link.h"
#include "bench/shaped_link/shaped_service.h"
#include "bench/support/bench_module.h"
#include "bench/support/child_process.h"
#include "bench/support/figures.h"
#include "bench/support/file_digest.h"
#include "bench/support/server_process.h"
#include "bench/support/service_endpoint.h"
#include "bench/support/work_folder.h"
#include "bench/transfer/dialog_transfer.h"
#include "bench/transfer/pattern_file.h"

namespace bench {
namespace {

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kDefaultTransferMiB = 256;
constexpr uint64_t kMemoryBytes = 1024 * kMiB;
constexpr int kDefaultRounds = 3;
constexpr long kPeakTargetKb = 64 * 1024;
constexpr double kLoopbackTarget = 0.9;

// A shaped path, and how much more than its rate the relay alone must
// carry, or the figures would measure the relay: the relay, one process
// copying both ways, is asked only to outrun the LAN's rate.
struct LinkSpec {
  LinkShape shape;
  double relay_headroom;
  double target;
};
constexpr LinkSpec kLan = {kLanLink, 1.2, 0.9};
constexpr LinkSpec kShaped = {kLongLink, 4, 0.95};
constexpr char kEchoPath[] = "/test/echo";

std::string DownloadUrl(const ServiceEndpoint& e, uint64_t bytes) {
  return e.Url("/test/download?bytes=" + std::to_string(bytes));
}

struct Direction {
  Rates ours, peer;
  long our_peak_kb = 0, peer_peak_kb = 0;
};

double Rate(uint64_t bytes, const ChildRun& run) {
  return run.seconds > 0 ? static_cast<double>(bytes) / 1e6 / run.seconds : 0;
}

class TransferBench {
 public:
  TransferBench(const ScopedWorkFolder& work, uint64_t size, int rounds)
      : work_(work), size_(size), rounds_(rounds) {}

  bool Prepare() {
    source_ = work_.path() + "/source-" + std::to_string(size_) + ".bin";
    source_sha_ = WritePatternFile(source_, size_);
    if (source_sha_.empty()) {
      fprintf(stderr, "cannot write %s\n", source_.c_str());
      return false;
    }
    return true;
  }

  // Rounds of upload and download on `endpoint`, each round alternating
  // which side goes first. False when a transfer failed.
  bool MeasurePath(const ServiceEndpoint& endpoint, Direction* up, Direction* down) {
    for (int round = 1; round <= rounds_; ++round) {
      ChildRun runs[4];
      const bool ours_first = round % 2 == 1;
      for (int i = 0; i < 2; ++i) {
        if ((i == 0) == ours_first) {
          runs[0] = OurUpload(endpoint, source_, size_, source_sha_);
        } else {
          runs[1] = CurlUpload(endpoint);
        }
      }
      for (int i = 0; i < 2; ++i) {
        if ((i == 0) == ours_first) {
          runs[2] = OurDownload(endpoint, size_);
        } else {
          runs[3] = CurlDownload(endpoint);
        }
      }
      for (const ChildRun& run : runs) {
        if (!run.ok()) return false;
      }
      up->ours.Add(size_, runs[0].seconds);
      up->peer.Add(size_, runs[1].seconds);
      down->ours.Add(size_, runs[2].seconds);
      down->peer.Add(size_, runs[3].seconds);
      up->our_peak_kb = std::max(up->our_peak_kb, runs[0].peak_kb);
      up->peer_peak_kb = std::max(up->peer_peak_kb, runs[1].peak_kb);
      down->our_peak_kb = std::max(down->our_peak_kb, runs[2].peak_kb);
      down->peer_peak_kb = std::max(down->peer_peak_kb, runs[3].peak_kb);
      printf(
          "  round %d: upload ours %.1f MB/s (CPU %.2f s), curl %.1f MB/s (CPU %.2f s); "
          "download ours %.1f MB/s (CPU %.2f s), curl %.1f MB/s (CPU %.2f s)\n",
          round, Rate(size_, runs[0]), runs[0].cpu_seconds, Rate(size_, runs[1]),
          runs[1].cpu_seconds, Rate(size_, runs[2]), runs[2].cpu_seconds, Rate(size_, runs[3]),
          runs[3].cpu_seconds);
      fflush(stdout);
    }
    return true;
  }

  ChildRun OurUpload(const ServiceEndpoint& e, const std::string& file, uint64_t size,
                     const std::string& sha) {
    return RunInChild([&] {
      if (!e.Enter()) return 126;
      BenchModule module(work_.path() + "/module");
      return UploadThroughDialog(e.host, e.port, kEchoPath, file, size, sha);
    });
  }

  ChildRun OurDownload(const ServiceEndpoint& e, uint64_t size) {
    const std::string destination = work_.path() + "/download-ours.bin";
    ChildRun run = RunInChild([&] {
      if (!e.Enter()) return 126;
      BenchModule module(work_.path() + "/module");
      return DownloadThroughDialog(DownloadUrl(e, size), destination, size);
    });
    return Checked(run, destination, size);
  }

  ChildRun CurlUpload(const ServiceEndpoint& e) {
    const std::string reply = work_.path() + "/reply-curl.txt";
    ChildRun run = RunTool({"curl", "-sS", "--fail", "--noproxy", "*", "--cacert", e.ca_path, "-o",
                            reply, "-X", "POST", "-H", "Content-Type: application/octet-stream",
                            "-H", "Expect:", "-T", source_, e.Url(kEchoPath)},
                           e.netns);
    uint64_t length = 0;
    std::string sha;
    if (run.ok() && (!ParseEchoReply(ReadWholeFile(reply), &length, &sha) || length != size_ ||
                     sha != source_sha_)) {
      fprintf(stderr, "curl's upload did not arrive whole: %s\n", ReadWholeFile(reply).c_str());
      run.exit_code = 1;
    }
    unlink(reply.c_str());
    return run;
  }

  ChildRun CurlDownload(const ServiceEndpoint& e) {
    const std::string destination = work_.path() + "/download-curl.bin";
    ChildRun run = RunTool({"curl", "-sS", "--fail", "--noproxy", "*", "--cacert", e.ca_path, "-o",
                            destination, DownloadUrl(e, size_)},
                           e.netns);
    return Checked(run, destination, size_);
  }

  const std::string& source() const { return source_; }

 private:
  static ChildRun Checked(ChildRun run, const std::string& file, uint64_t size) {
    std::string problem;
    if (run.ok() && !MatchesPattern(file, size, &problem)) {
      fprintf(stderr, "%s\n", problem.c_str());
      run.exit_code = 1;
    }
    unlink(file.c_str());
    return run;
  }

  const ScopedWorkFolder& work_;
  const uint64_t size_;
  const int rounds_;
  std::string source_, source_sha_;
};

void Report(const char* what, const Direction& d) {
  printf("%s: ours %s, curl %s\n", what, d.ours.Describe().c_str(), d.peer.Describe().c_str());
}

// One shaped path: false when a transfer failed; *skipped says why it
// could not be measured at all.
bool MeasureShaped(const ScopedWorkFolder& work, TransferBench& bench, uint64_t size,
                   const LinkSpec& link, Direction* up, Direction* down, std::string* skipped) {
  std::string error;
  std::unique_ptr<ShapedService> service = ShapedService::Start(
      work.Subfolder(std::string("server-") + link.shape.name), &error, link.shape.one_way_delay);
  if (!service) {
    *skipped = error;
    return true;
  }
  const ServiceEndpoint& shaped = service->endpoint();
  printf("\n%s\n", service->Describe().c_str());

  // The relay alone, on the unshaped veth: it must not be what limits.
  const ChildRun relay_up = bench.CurlUpload(shaped);
  const ChildRun relay_down = bench.CurlDownload(shaped);
  if (!relay_up.ok() || !relay_down.ok()) return false;
  const double shaped_rate = link.shape.mbit / 8.0;
  const double slowest = std::min(Rate(size, relay_up), Rate(size, relay_down));
  printf(
      "relay alone (%lld ms each way, no rate limit), curl: upload %.1f MB/s, download %.1f "
      "MB/s; %.1f times the shaped %.1f MB/s: %s\n",
      static_cast<long long>(link.shape.one_way_delay.count()), Rate(size, relay_up),
      Rate(size, relay_down), slowest / shaped_rate, shaped_rate,
      slowest >= link.relay_headroom * shaped_rate ? "the relay does not limit the rate"
                                                   : "WARNING: the relay itself limits the rate");

  // The round trip itself: TLS 1.3 needs one before the request can go,
  // the request a second before its first byte comes back.
  std::string timing;
  if (RunQuietly({"ip", "netns", "exec", shaped.netns, "curl", "-sS", "--noproxy", "*", "--cacert",
                  shaped.ca_path, "-o", "/dev/null", "-w",
                  "%{time_appconnect} %{time_starttransfer}", DownloadUrl(shaped, 1)},
                 &timing)) {
    double handshake = 0, first_byte = 0;
    sscanf(timing.c_str(), "%lf %lf", &handshake, &first_byte);
    printf(
        "through the relay: TLS set up after %.0f ms, first byte after %.0f ms (one and two "
        "round trips of %lld ms expected)\n",
        handshake * 1000, first_byte * 1000,
        static_cast<long long>(2 * link.shape.one_way_delay.count()));
  }

  if (!service->Limit(link.shape.mbit, &error, link.shape.burst)) {
    *skipped = "cannot limit the rate: " + error;
    return true;
  }
  printf("%s: %d Mbit/s each way (tbf burst %s, queue %s), %lld ms round trip (relay)\n",
         link.shape.name, link.shape.mbit, link.shape.burst, ShapedLink::kQueueLatency,
         static_cast<long long>(2 * link.shape.one_way_delay.count()));
  return bench.MeasurePath(shaped, up, down);
}

double Milliseconds(uint64_t bytes, const Rates& rates) {
  return rates.Median() > 0 ? static_cast<double>(bytes) / 1e6 / rates.Median() * 1000 : 0;
}

// Splits a loopback figure into what a transfer of 1 MiB takes (starting
// the process, connecting, and for ours the dialog's first tick) and the
// rate of the rest.
void ReportBeyondStart(const char* what, const Direction& whole, const Direction& start,
                       uint64_t size) {
  const double ours_start = Milliseconds(kMiB, start.ours);
  const double peer_start = Milliseconds(kMiB, start.peer);
  const double ours_rest = Milliseconds(size, whole.ours) - ours_start;
  const double peer_rest = Milliseconds(size, whole.peer) - peer_start;
  const double rest_mb = static_cast<double>(size - kMiB) / 1e6;
  if (ours_rest <= 0 || peer_rest <= 0) {
    printf("%s: 1 MiB takes ours %.0f ms, curl %.0f ms\n", what, ours_start, peer_start);
    return;
  }
  const double ours_rate = rest_mb / ours_rest * 1000, peer_rate = rest_mb / peer_rest * 1000;
  printf(
      "%s: 1 MiB takes ours %.0f ms, curl %.0f ms; the other %llu MiB go at ours %.1f MB/s, "
      "curl %.1f MB/s: ratio %.3f\n",
      what, ours_start, peer_start, static_cast<unsigned long long>(size / kMiB - 1), ours_rate,
      peer_rate, ours_rate / peer_rate);
}

void PrintRatioTarget(const char* name, const Direction& d, double target) {
  const double ratio = d.peer.Median() > 0 ? d.ours.Median() / d.peer.Median() : 0;
  printf("target %s: ratio %.3f, at least %.2f: %s\n", name, ratio, target,
         ratio >= target ? "met" : "MISSED");
}

void PrintPeakTarget(const char* name, long peak_kb) {
  printf("target %s: %ld KB, under %ld KB: %s\n", name, peak_kb, kPeakTargetKb,
         peak_kb < kPeakTargetKb ? "met" : "MISSED");
}

int Main(int argc, char** argv) {
  int rounds = kDefaultRounds;
  uint64_t mib = kDefaultTransferMiB;
  bool shaped = true;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, atoi(argv[++i]));
    } else if (strcmp(argv[i], "--mib") == 0 && i + 1 < argc) {
      mib = std::max<uint64_t>(1, strtoull(argv[++i], nullptr, 10));
    } else if (strcmp(argv[i], "--loopback-only") == 0) {
      shaped = false;
    } else {
      fprintf(stderr, "usage: %s [--rounds N] [--mib N] [--loopback-only]\n", argv[0]);
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  const uint64_t size = mib * kMiB;
  ScopedWorkFolder work("sendwell-bench-transfer");
  printf(
      "transfer: %llu MiB through CXferStatusDlg (the control's upload: a streamed POST with\n"
      "its declared length; its download: OpenURL and the dialog; real clock, 100 ms timer,\n"
      "50 ms a tick) against the curl tool, to and from sendwell-server. Figures are medians\n"
      "of %d rounds; each transfer runs in a process of its own and is checked byte for byte.\n"
      "MB = 10^6 bytes.\n",
      static_cast<unsigned long long>(mib), rounds);
  TransferBench bench(work, size, rounds);
  if (!bench.Prepare()) return 1;
  ResultLines results;

  ServerProcess loopback_server(work.Subfolder("server-loopback"));
  if (!loopback_server.ok()) {
    fprintf(stderr, "%s\n", loopback_server.error().c_str());
    return 1;
  }
  const ServiceEndpoint loopback = loopback_server.endpoint();
  printf("\nloopback: %s\n", loopback.Url("").c_str());
  Direction up, down;
  if (!bench.MeasurePath(loopback, &up, &down)) return 1;
  Report("upload-loopback", up);
  Report("download-loopback", down);
  results.AddRatio("upload-loopback", up.ours, up.peer);
  results.AddRatio("download-loopback", down.ours, down.peer);
  if (size > kMiB) {
    printf("\nthe same with 1 MiB, for what a transfer takes before its bytes move:\n");
    TransferBench start(work, kMiB, rounds);
    Direction start_up, start_down;
    if (!start.Prepare() || !start.MeasurePath(loopback, &start_up, &start_down)) return 1;
    unlink(start.source().c_str());
    ReportBeyondStart("upload-loopback", up, start_up, size);
    ReportBeyondStart("download-loopback", down, start_down, size);
  }

  struct Measured {
    const LinkSpec* link;
    Direction up, down;
    std::string skipped;
  };
  std::vector<Measured> links = {{&kLan, {}, {}, {}}, {&kShaped, {}, {}, {}}};
  for (Measured& m : links) {
    m.skipped = shaped ? "" : "--loopback-only";
    if (shaped && !MeasureShaped(work, bench, size, *m.link, &m.up, &m.down, &m.skipped)) {
      return 1;
    }
    const std::string up_name = std::string("upload-") + m.link->shape.name;
    const std::string down_name = std::string("download-") + m.link->shape.name;
    if (m.skipped.empty()) {
      Report(up_name.c_str(), m.up);
      Report(down_name.c_str(), m.down);
      results.AddRatio(up_name, m.up.ours, m.up.peer);
      results.AddRatio(down_name, m.down.ours, m.down.peer);
    } else {
      printf("\n%s link not measured: %s\n", m.link->shape.name, m.skipped.c_str());
      results.AddSkipped(up_name, m.skipped);
      results.AddSkipped(down_name, m.skipped);
    }
  }

  printf("\npeak resident memory of our 1 GiB transfers (loopback, a process each)\n");
  unlink(bench.source().c_str());
  const std::string big = work.path() + "/source-1g.bin";
  const std::string big_sha = WritePatternFile(big, kMemoryBytes);
  if (big_sha.empty()) return 1;
  const ChildRun big_up = bench.OurUpload(loopback, big, kMemoryBytes, big_sha);
  unlink(big.c_str());
  const ChildRun big_down = bench.OurDownload(loopback, kMemoryBytes);
  if (!big_up.ok() || !big_down.ok()) return 1;
  printf(
      "1 GiB upload: %.1f MB/s, peak %ld KB; 1 GiB download: %.1f MB/s, peak %ld KB "
      "(curl's peak on %llu MiB: upload %ld KB, download %ld KB)\n",
      Rate(kMemoryBytes, big_up), big_up.peak_kb, Rate(kMemoryBytes, big_down), big_down.peak_kb,
      static_cast<unsigned long long>(mib), up.peer_peak_kb, down.peer_peak_kb);
  results.AddPeak("rss-upload-1g", big_up.peak_kb);
  results.AddPeak("rss-download-1g", big_down.peak_kb);

  printf("\n");
  PrintRatioTarget("upload-loopback", up, kLoopbackTarget);
  PrintRatioTarget("download-loopback", down, kLoopbackTarget);
  for (const Measured& m : links) {
    if (!m.skipped.empty()) continue;
    PrintRatioTarget((std::string("upload-") + m.link->shape.name).c_str(), m.up, m.link->target);
    PrintRatioTarget((std::string("download-") + m.link->shape.name).c_str(), m.down,
                     m.link->target);
  }
  PrintPeakTarget("rss-upload-1g", big_up.peak_kb);
  PrintPeakTarget("rss-download-1g", big_down.peak_kb);
  results.Print();
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::Main(argc, argv); }
