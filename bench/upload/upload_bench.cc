// upload: the whole upload as a user makes it, from dropping 100 documents
// (200 MB) on the control to the service having stored them, against
// Info-ZIP `zip -9 -P` packing the same documents and the curl tool
// posting that archive to the same service, in the same run.
//
// Our side runs in a process of its own: the module object, a control on a
// page, the drop, Send in the file list, packing through CZipStatusDlg,
// the POST through CXferStatusDlg on the real clock, and the wait while the
// service unpacks every inner archive and stores the documents; it ends
// when the user acknowledges the confirmation. The peer's side is two
// processes one after the other (zip, then curl); the service only
// receives and hashes its archive, as a flat archive carries nothing to
// store by. So our figure includes the service's unpacking, the peer's
// does not; the service's CPU time is printed for both.
//
// Every run is checked: the service must list each document of our upload
// once, with its size and SHA-256; its echo of the peer's archive must
// give the archive's length and SHA-256.
//
//   1. loopback, a few rounds, alternating which side goes first;
//   2. the shaped links of bench/transfer: the LAN (1 Gbit/s, 2 ms round
//      trip) and the long link (100 Mbit/s, 20 ms). Needs root; without it
//      this part is reported as not measured.
//
// Usage: upload [--rounds N] [--loopback-only]
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/pack/document_mix.h"
#include "bench/shaped_link/shaped_service.h"
#include "bench/support/bench_module.h"
#include "bench/support/child_process.h"
#include "bench/support/figures.h"
#include "bench/support/file_digest.h"
#include "bench/support/server_process.h"
#include "bench/support/service_endpoint.h"
#include "bench/support/work_folder.h"
#include "bench/upload/control_upload.h"

namespace bench {
namespace {

constexpr int kDocuments = 100;
constexpr uint64_t kTotalBytes = 200 * 1000 * 1000;
constexpr int kDefaultRounds = 3;
constexpr double kTarget = 0.7;
// The flat archive's password: its length does not change zip's work.
constexpr char kPeerPassword[] = "pw";
constexpr char kEchoPath[] = "/test/echo";

struct StoredDocument {
  std::string name;  // as the service lists it: the file's own name
  uint64_t size = 0;
  std::string sha256;
};

struct Pipeline {
  Rates ours, peer;
};

double Rate(uint64_t bytes, double seconds) {
  return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0;
}

uint64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// A command line run where the endpoint's clients run.
std::vector<std::string> InNamespace(const ServiceEndpoint& e, std::vector<std::string> argv) {
  if (e.netns.empty()) return argv;
  argv.insert(argv.begin(), {"ip", "netns", "exec", e.netns});
  return argv;
}

class UploadBench {
 public:
  UploadBench(const ScopedWorkFolder& work, std::vector<Document> documents, int rounds)
      : work_(work), documents_(std::move(documents)), rounds_(rounds) {
    for (const Document& d : documents_) {
      paths_.push_back(d.path);
      total_ += d.size;
    }
  }

  bool Prepare() {
    for (const Document& d : documents_) {
      StoredDocument expected{d.path.substr(d.path.rfind('/') + 1), d.size, FileSha256(d.path)};
      if (expected.sha256.empty()) {
        fprintf(stderr, "cannot read %s\n", d.path.c_str());
        return false;
      }
      expected_.push_back(expected);
    }
    return true;
  }

  uint64_t total() const { return total_; }

  // Rounds on `e` (whose server is `server_pid`); false when an upload
  // failed or its result did not check out.
  bool MeasurePath(const ServiceEndpoint& e, pid_t server_pid, const std::string& label,
                   Pipeline* figures) {
    for (int round = 1; round <= rounds_; ++round) {
      const std::string account = "BENCH-" + label + "-" + std::to_string(round);
      ChildRun ours, zip, curl;
      double ours_server_cpu = 0, peer_server_cpu = 0;
      for (int side = 0; side < 2; ++side) {
        const double cpu_before = ProcessCpuSeconds(server_pid);
        if ((side == 0) == (round % 2 == 1)) {
          ours = OurUpload(e, account);
          ours_server_cpu = ProcessCpuSeconds(server_pid) - cpu_before;
        } else {
          PeerUpload(e, &zip, &curl);
          peer_server_cpu = ProcessCpuSeconds(server_pid) - cpu_before;
        }
      }
      std::string problem;
      if (ours.ok() && !CheckStored(e, account, &problem)) {
        fprintf(stderr, "our upload was not stored whole: %s\n", problem.c_str());
        ours.exit_code = 1;
      }
      if (!ours.ok() || !zip.ok() || !curl.ok()) {
        fprintf(stderr, "an upload failed (ours %d, zip %d, curl %d)\n", ours.exit_code,
                zip.exit_code, curl.exit_code);
        return false;
      }
      const double peer_seconds = zip.seconds + curl.seconds;
      figures->ours.Add(total_, ours.seconds);
      figures->peer.Add(total_, peer_seconds);
      printf(
          "  round %d: ours %.1f MB/s (%.2f s; CPU %.2f s, peak %ld KB; service CPU %.2f s), "
          "zip+curl %.1f MB/s (zip %.2f s, curl %.2f s; service CPU %.2f s), ratio %.3f\n",
          round, Rate(total_, ours.seconds), ours.seconds, ours.cpu_seconds, ours.peak_kb,
          ours_server_cpu, Rate(total_, peer_seconds), zip.seconds, curl.seconds, peer_server_cpu,
          peer_seconds / ours.seconds);
      fflush(stdout);
    }
    return true;
  }

 private:
  ChildRun OurUpload(const ServiceEndpoint& e, const std::string& account) {
    return RunInChild([&] {
      if (!e.Enter()) return 126;
      BenchModule module(work_.path() + "/module");
      return SendThroughControl(e.Domain(), account, paths_);
    });
  }

  // zip into a fresh archive, then curl posting it; each checked.
  void PeerUpload(const ServiceEndpoint& e, ChildRun* zip, ChildRun* curl) {
    const std::string flat = work_.path() + "/flat.zip";
    const std::string reply = work_.path() + "/reply-curl.txt";
    unlink(flat.c_str());
    std::vector<std::string> command = {"zip", "-q", "-j", "-9", "-P", kPeerPassword, flat};
    command.insert(command.end(), paths_.begin(), paths_.end());
    *zip = RunTool(command);
    if (!zip->ok()) return;
    *curl = RunTool({"curl", "-sS", "--fail", "--noproxy", "*", "--cacert", e.ca_path, "-o", reply,
                     "-X", "POST", "-H", "Content-Type: application/zip", "-H", "Expect:", "-T",
                     flat, e.Url(kEchoPath)},
                    e.netns);
    uint64_t length = 0;
    std::string sha;
    if (curl->ok() && (!ParseEchoReply(ReadWholeFile(reply), &length, &sha) ||
                       length != FileSize(flat) || sha != FileSha256(flat))) {
      fprintf(stderr, "curl's upload did not arrive whole: %s\n", ReadWholeFile(reply).c_str());
      curl->exit_code = 1;
    }
    unlink(reply.c_str());
  }

  // The service lists each document once under `account`, with its size
  // and SHA-256, and nothing else.
  bool CheckStored(const ServiceEndpoint& e, const std::string& account, std::string* problem) {
    std::string listing;
    if (!RunQuietly(InNamespace(e, {"curl", "-sS", "--fail", "--noproxy", "*", "--cacert",
                                    e.ca_path, e.Url("/api/documents?acct=" + account)}),
                    &listing)) {
      *problem = "no listing: " + listing;
      return false;
    }
    size_t listed = 0;
    for (size_t at = listing.find("\"file_id\":"); at != std::string::npos;
         at = listing.find("\"file_id\":", at + 1)) {
      ++listed;
    }
    if (listed != expected_.size()) {
      *problem = std::to_string(listed) + " documents listed, " + std::to_string(expected_.size()) +
                 " sent";
      return false;
    }
    for (const StoredDocument& d : expected_) {
      const std::string entry = "\"name\":\"" + d.name + "\",\"size\":" + std::to_string(d.size) +
                                ",\"sha256\":\"" + d.sha256 + "\"";
      if (listing.find(entry) == std::string::npos) {
        *problem = d.name + " is not listed with its size and SHA-256";
        return false;
      }
    }
    return true;
  }

  const ScopedWorkFolder& work_;
  const std::vector<Document> documents_;
  const int rounds_;
  std::vector<std::string> paths_;
  std::vector<StoredDocument> expected_;
  uint64_t total_ = 0;
};

void Report(const char* name, const Pipeline& p) {
  printf("%s: ours %s, zip+curl %s\n", name, p.ours.Describe().c_str(), p.peer.Describe().c_str());
}

void PrintTarget(const char* name, const Pipeline& p) {
  const double ratio = p.peer.Median() > 0 ? p.ours.Median() / p.peer.Median() : 0;
  printf("target %s: ratio %.3f, at least %.2f: %s\n", name, ratio, kTarget,
         ratio >= kTarget ? "met" : "MISSED");
}

int Main(int argc, char** argv) {
  int rounds = kDefaultRounds;
  bool shaped = true;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, atoi(argv[++i]));
    } else if (strcmp(argv[i], "--loopback-only") == 0) {
      shaped = false;
    } else {
      fprintf(stderr, "usage: %s [--rounds N] [--loopback-only]\n", argv[0]);
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  ScopedWorkFolder work("sendwell-bench-upload");
  const std::string documents_folder = work.Subfolder("documents");
  std::vector<Document> documents = MakeDocumentMix(documents_folder, kDocuments, kTotalBytes);
  if (documents.empty()) {
    fprintf(stderr, "cannot write the documents into %s\n", documents_folder.c_str());
    return 1;
  }
  const auto [smallest_at, largest_at] =
      std::minmax_element(documents.begin(), documents.end(),
                          [](const Document& a, const Document& b) { return a.size < b.size; });
  const uint64_t smallest = smallest_at->size, largest = largest_at->size;
  UploadBench bench(work, std::move(documents), rounds);
  if (!bench.Prepare()) return 1;
  printf(
      "upload: %d documents, %.1f MB (half already-compressed bytes, half text, %.1f kB to\n"
      "%.1f MB), dropped on the control and sent until the service has stored them, against\n"
      "Info-ZIP `zip -9 -P` and curl posting its archive to the same service. Figures are\n"
      "medians of %d rounds, each side in processes of its own, every upload checked.\n"
      "MB = 10^6 bytes.\n",
      kDocuments, static_cast<double>(bench.total()) / 1e6, static_cast<double>(smallest) / 1e3,
      static_cast<double>(largest) / 1e6, rounds);
  ResultLines results;

  ServerProcess loopback_server(work.Subfolder("server-loopback"));
  if (!loopback_server.ok()) {
    fprintf(stderr, "%s\n", loopback_server.error().c_str());
    return 1;
  }
  const ServiceEndpoint loopback = loopback_server.endpoint();
  printf("\nloopback: %s\n", loopback.Url("").c_str());
  Pipeline on_loopback;
  if (!bench.MeasurePath(loopback, loopback_server.pid(), "L", &on_loopback)) return 1;
  Report("upload-pipeline-loopback", on_loopback);
  results.AddRatio("upload-pipeline-loopback", on_loopback.ours, on_loopback.peer);

  struct Measured {
    const LinkShape* shape;
    std::string name;
    Pipeline pipeline;
    std::string skipped;
  };
  std::vector<Measured> links;
  for (const LinkShape* shape : {&kLanLink, &kLongLink}) {
    links.push_back({shape, std::string("upload-pipeline-") + shape->name, {}, "--loopback-only"});
  }
  for (Measured& m : links) {
    if (shaped) {
      std::string error;
      std::unique_ptr<ShapedService> service = ShapedService::Start(
          work.Subfolder(std::string("server-") + m.shape->name), &error, m.shape->one_way_delay);
      if (!service) {
        m.skipped = error;
      } else if (!service->Limit(m.shape->mbit, &error, m.shape->burst)) {
        m.skipped = "cannot limit the rate: " + error;
      } else {
        m.skipped.clear();
        printf("\n%s, %d Mbit/s each way\n", service->Describe().c_str(), m.shape->mbit);
        if (!bench.MeasurePath(service->endpoint(), service->server_pid(), m.shape->name,
                               &m.pipeline)) {
          return 1;
        }
      }
    }
    if (m.skipped.empty()) {
      Report(m.name.c_str(), m.pipeline);
      results.AddRatio(m.name, m.pipeline.ours, m.pipeline.peer);
    } else {
      printf("\n%s link not measured: %s\n", m.shape->name, m.skipped.c_str());
      results.AddSkipped(m.name, m.skipped);
    }
  }

  printf("\n");
  PrintTarget("upload-pipeline-loopback", on_loopback);
  for (const Measured& m : links) {
    if (m.skipped.empty()) PrintTarget(m.name.c_str(), m.pipeline);
  }
  results.Print();
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::Main(argc, argv); }
