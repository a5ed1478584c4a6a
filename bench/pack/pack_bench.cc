// pack: the upload's packing through CZipStatusDlg (each document in its
// own encrypted inner archive, added to the outer archive, the command
// file last and plain) against Info-ZIP `zip -9 -P` packing the same files
// into one flat encrypted archive, in the same run.
//
// The documents are a reproducible 200 MB mix (half already-compressed
// bytes, half text, files from 10 kB to 50 MB), written first, so both
// sides read them from the page cache. Each packing runs in a process of
// its own (ours starts the module object and shows the dialog on the real
// clock), alternating which side goes first; the figure is the median of
// the rounds. Afterwards our archive is checked by independent readers
// (libzip, and Info-ZIP with the derived passwords), including that no
// outer entry is larger than its input.
//
// Usage: pack [--rounds N]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/pack/archive_check.h"
#include "bench/pack/document_mix.h"
#include "bench/support/bench_module.h"
#include "bench/support/child_process.h"
#include "bench/support/figures.h"
#include "bench/support/work_folder.h"
#include "src/upload/upload_request.h"
#include "src/upload/zip_status_dlg.h"

namespace bench {
namespace {

constexpr int kDefaultRounds = 3;
// zip deflates on one core; dzipS on all of them.
constexpr double kTargetOneCore = 0.8;
constexpr double kTargetTwoCores = 1.8;
constexpr long kPeakTargetKb = 64 * 1024;
// The flat archive's password: its length does not change zip's work.
constexpr char kPeerPassword[] = "pw";

uint64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

double Rate(uint64_t bytes, const ChildRun& run) {
  return run.seconds > 0 ? static_cast<double>(bytes) / 1e6 / run.seconds : 0;
}

int Main(int argc, char** argv) {
  int rounds = kDefaultRounds;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, atoi(argv[++i]));
    } else {
      fprintf(stderr, "usage: %s [--rounds N]\n", argv[0]);
      return 2;
    }
  }
  ScopedWorkFolder work("sendwell-bench-pack");
  const std::string documents_folder = work.Subfolder("documents");
  const std::vector<Document> documents = MakeDocumentMix(documents_folder);
  if (documents.empty()) {
    fprintf(stderr, "cannot write the documents into %s\n", documents_folder.c_str());
    return 1;
  }
  // The command file as the upload writes it, under the upload's name.
  const std::string command_file = work.Subfolder("command") + "/" + kCommandFileName;
  std::ofstream(command_file, std::ios::binary)
      << CommandText("1001", "2002", "3003", "127.0.0.1", "2002", "Letters");
  std::vector<std::string> queue;
  uint64_t total = 0;
  for (const Document& d : documents) {
    queue.push_back(d.path);
    total += d.size;
  }
  queue.push_back(command_file);
  total += FileSize(command_file);

  printf(
      "pack: %zu documents and the command file, %.1f MB (half already-compressed bytes, half\n"
      "text, 10 kB to 50 MB), through CZipStatusDlg into the two-level upload archive, against\n"
      "Info-ZIP `zip -9 -P` into one flat archive. Figures are medians of %d rounds; each\n"
      "packing runs in a process of its own. MB = 10^6 bytes.\n",
      documents.size(), static_cast<double>(total) / 1e6, rounds);

  const std::string outer = work.path() + "/upload.pcv";
  const std::string flat = work.path() + "/flat.zip";
  Rates ours, peer;
  Rates ours_cpu, peer_cpu;  // by CPU time: steadier on a shared machine
  long peak_kb = 0, peer_peak_kb = 0;
  for (int round = 1; round <= rounds; ++round) {
    ChildRun our_run, peer_run;
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == (round % 2 == 1)) {
        // Both sides add to an archive that exists: start each from none.
        unlink(outer.c_str());
        our_run = RunInChild([&] {
          BenchModule module(work.path() + "/module");
          CZipStatusDlg packing;
          packing.m_strZipName = outer;
          packing.m_pFiles = &queue;
          packing.m_strCommandFile = command_file;
          packing.DoModal();
          if (packing.m_nZipResult != 0) {
            fprintf(stderr, "packing failed with %d\n", packing.m_nZipResult);
            return 1;
          }
          return 0;
        });
      } else {
        unlink(flat.c_str());
        std::vector<std::string> command = {"zip", "-q", "-j", "-9", "-P", kPeerPassword, flat};
        command.insert(command.end(), queue.begin(), queue.end());
        peer_run = RunTool(command);
      }
    }
    if (!our_run.ok() || !peer_run.ok()) {
      fprintf(stderr, "a packing failed (ours %d, zip %d)\n", our_run.exit_code,
              peer_run.exit_code);
      return 1;
    }
    ours.Add(total, our_run.seconds);
    peer.Add(total, peer_run.seconds);
    ours_cpu.Add(total, our_run.cpu_seconds);
    peer_cpu.Add(total, peer_run.cpu_seconds);
    peak_kb = std::max(peak_kb, our_run.peak_kb);
    peer_peak_kb = std::max(peer_peak_kb, peer_run.peak_kb);
    printf(
        "  round %d: ours %.1f MB/s (CPU %.2f s, peak %ld KB), zip %.1f MB/s (CPU %.2f s), "
        "ratio %.3f\n",
        round, Rate(total, our_run), our_run.cpu_seconds, our_run.peak_kb, Rate(total, peer_run),
        peer_run.cpu_seconds, Rate(total, our_run) / Rate(total, peer_run));
    fflush(stdout);
  }
  printf("pack: ours %s, zip %s\n", ours.Describe().c_str(), peer.Describe().c_str());
  printf("by CPU time: ours %.2f MB/s, zip %.2f MB/s, ratio %.3f\n", ours_cpu.Median(),
         peer_cpu.Median(), ours_cpu.Median() / peer_cpu.Median());
  printf(
      "archives: ours %.1f MB (two levels), zip's %.1f MB (flat); peak memory ours %ld KB, "
      "zip %ld KB\n",
      static_cast<double>(FileSize(outer)) / 1e6, static_cast<double>(FileSize(flat)) / 1e6,
      peak_kb, peer_peak_kb);

  ArchiveFacts facts;
  std::string problem;
  const bool sound =
      CheckUploadArchive(outer, documents, command_file, work.Subfolder("check"), &facts, &problem);
  if (sound) {
    printf(
        "check: layout, names, sizes and passwords hold (libzip, unzip -t); outer entries: %d "
        "stored, %d deflated, none larger than its input; inner entries at most %lld bytes "
        "over their documents\n",
        facts.stored, facts.deflated, facts.largest_inner_growth);
  } else {
    printf("check FAILED: %s\n", problem.c_str());
  }
  const double ratio = peer.Median() > 0 ? ours.Median() / peer.Median() : 0;
  const unsigned cores = std::thread::hardware_concurrency();
  const double target = cores >= 2 ? kTargetTwoCores : kTargetOneCore;
  printf("\ntarget pack: ratio %.3f, at least %.2f on %u cores: %s\n", ratio, target, cores,
         ratio >= target ? "met" : "MISSED");
  printf("target rss-pack: %ld KB, under %ld KB: %s\n", peak_kb, kPeakTargetKb,
         peak_kb < kPeakTargetKb ? "met" : "MISSED");
  ResultLines results;
  results.AddRatio("pack", ours, peer);
  results.AddPeak("rss-pack", peak_kb);
  results.Print();
  return sound ? 0 : 1;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::Main(argc, argv); }
