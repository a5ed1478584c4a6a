// Packs a ~100 MB mix of documents (half incompressible bytes, half text,
// files from 10 KB to 24 MB) straight through dzipS into the two-level
// upload layout (each document encrypted in its own inner archive, which is
// then added to the outer archive, command file last), and in the same run
// with Info-ZIP `zip -9 -P` into one flat archive. Prints both throughputs,
// their ratio, the archive sizes and the peak resident memory of each side.
//
// Usage: pack_raw [WORK_FOLDER]   (default: a new folder under $TMPDIR)
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/dzip/command_records.h"

namespace {

// Any 17 letters: the cost of encryption does not depend on them.
constexpr char kPassword[] = "ZkqWmPdlaRoTuvXyb";

struct Document {
  std::string path;
  uint64_t size;
};

double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Text with a Zipf-like vocabulary of made-up words, numbers and line
// breaks, which deflates about as well as office prose.
void WriteText(const std::string& path, uint64_t size, unsigned seed) {
  static const char* const syllables[] = {"ka", "lo", "min", "ter", "sa", "vu",  "re", "dan",
                                          "po", "ex", "ti",  "ol",  "an", "ber", "qu", "is"};
  std::mt19937 gen(seed);
  std::vector<std::string> words;
  for (int i = 0; i < 4000; ++i) {
    std::string w;
    for (int n = 1 + static_cast<int>(gen() % 4); n > 0; --n) w += syllables[gen() % 16];
    words.push_back(w);
  }
  std::ofstream out(path, std::ios::binary);
  std::string line;
  uint64_t written = 0;
  while (written < size) {
    const double u = std::uniform_real_distribution<double>(0, 1)(gen);
    const size_t rank = static_cast<size_t>(std::pow(4000.0, u)) - 1;
    line += (gen() % 13 == 0) ? std::to_string(gen() % 100000) : words[rank];
    line += (gen() % 11 == 0) ? ".\n" : " ";
    if (line.size() > 4096) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(line.size(), size - written));
      out.write(line.data(), static_cast<std::streamsize>(n));
      written += n;
      line.clear();
    }
  }
}

void WriteRandom(const std::string& path, uint64_t size, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::ofstream out(path, std::ios::binary);
  std::vector<uint64_t> block(8192);
  for (uint64_t written = 0; written < size;) {
    for (auto& v : block) v = gen();
    const uint64_t n = std::min<uint64_t>(block.size() * 8, size - written);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    written += n;
  }
}

std::vector<Document> MakeDocuments(const std::string& folder) {
  const uint64_t kB = 1000, MB = 1000 * kB;
  const uint64_t sizes[] = {24 * MB,   14 * MB,  7 * MB,   3 * MB,
                            1500 * kB, 400 * kB, 100 * kB, 10 * kB};
  std::vector<Document> docs;
  unsigned seed = 1;
  for (uint64_t size : sizes) {
    docs.push_back({folder + "/scan" + std::to_string(seed) + ".jpg", size});
    WriteRandom(docs.back().path, size, seed++);
    docs.push_back({folder + "/letter" + std::to_string(seed) + ".txt", size});
    WriteText(docs.back().path, size, seed++);
  }
  return docs;
}

int Add(const std::string& archive, const std::string& path, bool encrypt) {
  const std::string spec = "\"" + path + "\"";
  ZipCommandRecord r{};
  r.record_size = kZipCommandRecordSize;
  r.operation = kZipOperationAdd;
  r.archive_path = archive.c_str();
  r.item_spec = spec.c_str();
  r.compression_level = 9;
  r.store_bare_names = 1;
  r.encrypt = encrypt ? 1 : 0;
  r.password = encrypt ? kPassword : nullptr;
  return dzipS(&r);
}

// The upload's packing loop, minus the dialog.
int PackTwoLevel(const std::vector<Document>& docs, const std::string& cmdfile,
                 const std::string& vault, const std::string& outer) {
  double inner_seconds = 0, outer_seconds = 0;
  for (size_t i = 0; i < docs.size(); ++i) {
    const std::string inner = vault + "/" + std::to_string(i) + ".z";
    unlink(inner.c_str());
    const double start = Now();
    int r = Add(inner, docs[i].path, true);
    const double middle = Now();
    if (r == 0) r = Add(outer, inner, false);
    inner_seconds += middle - start;
    outer_seconds += Now() - middle;
    unlink(inner.c_str());
    if (r != 0) return r;
  }
  printf("  (inner archives %.2f s, adding them to the outer archive %.2f s)\n", inner_seconds,
         outer_seconds);
  fflush(stdout);
  return Add(outer, cmdfile, false);
}

struct ChildRun {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system: steadier than wall time on a shared machine
  long peak_kb = 0;
  int status = -1;
};

// Runs `work` in a child process, so that its peak memory is its own.
template <typename Work>
ChildRun InChild(Work work) {
  ChildRun run;
  fflush(stdout);
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) _exit(work());
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  run.seconds = Now() - start;
  run.peak_kb = usage.ru_maxrss;
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

uint64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string work;
  if (argc > 1) {
    work = argv[1];
    std::filesystem::create_directories(work);
  } else {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pack_raw.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return 2;
    work = pattern;
  }
  const std::string docs_folder = work + "/docs", vault = work + "/Vaultry";
  std::filesystem::create_directories(docs_folder);
  std::filesystem::create_directories(vault);
  const std::vector<Document> docs = MakeDocuments(docs_folder);
  const std::string cmdfile = work + "/CMDFILE";
  std::ofstream(cmdfile) << "acct=1\nsubacct=2\nfolder=3\n";
  uint64_t total = FileSize(cmdfile);
  for (const auto& d : docs) total += d.size;
  const double mb = static_cast<double>(total) / 1e6;
  printf("pack_raw: %zu documents, %.1f MB (half incompressible, half text)\n", docs.size(), mb);
  const char* threads = getenv("SENDWELL_DZIP_THREADS");
  printf("dzipS deflates on %s threads (%u cores; SENDWELL_DZIP_THREADS sets it), zip on one\n",
         threads != nullptr ? threads : std::to_string(std::thread::hardware_concurrency()).c_str(),
         std::thread::hardware_concurrency());

  // Files just written sit in the page cache for both sides alike.
  const std::string outer = work + "/upload.pcv";
  const ChildRun ours = InChild([&] { return PackTwoLevel(docs, cmdfile, vault, outer); });
  const std::string flat = work + "/flat.zip";
  std::string command = "cd '" + docs_folder + "' && exec zip -q -9 -P pw '" + flat + "'";
  for (const auto& d : docs)
    command += " '" + std::filesystem::path(d.path).filename().string() + "'";
  command += " '" + cmdfile + "'";
  const ChildRun peer = InChild([&] { return WEXITSTATUS(system(command.c_str())); });

  const double ours_rate = mb / ours.seconds, peer_rate = mb / peer.seconds;
  const double ours_cpu_rate = mb / ours.cpu_seconds, peer_cpu_rate = mb / peer.cpu_seconds;
  printf(
      "two-level via dzipS: %.2f s (%.2f s CPU), %.1f MB/s, archive %.1f MB, peak %ld KB"
      " (status %d)\n",
      ours.seconds, ours.cpu_seconds, ours_rate, static_cast<double>(FileSize(outer)) / 1e6,
      ours.peak_kb, ours.status);
  printf(
      "flat via zip -9 -P:  %.2f s (%.2f s CPU), %.1f MB/s, archive %.1f MB, peak %ld KB"
      " (status %d)\n",
      peer.seconds, peer.cpu_seconds, peer_rate, static_cast<double>(FileSize(flat)) / 1e6,
      peer.peak_kb, peer.status);
  printf("RESULT pack_raw ours=%.2f peer=%.2f ratio=%.3f\n", ours_rate, peer_rate,
         ours_rate / peer_rate);
  printf("RESULT cpu-pack_raw ours=%.2f peer=%.2f ratio=%.3f\n", ours_cpu_rate, peer_cpu_rate,
         ours_cpu_rate / peer_cpu_rate);
  printf("RESULT size-pack_raw ours=%llu peer=%llu ratio=%.3f\n",
         static_cast<unsigned long long>(FileSize(outer)),
         static_cast<unsigned long long>(FileSize(flat)),
         static_cast<double>(FileSize(outer)) / static_cast<double>(FileSize(flat)));
  printf("RESULT rss-pack_raw peak_kb=%ld\n", ours.peak_kb);
  if (argc <= 1) std::filesystem::remove_all(work);
  return ours.status == 0 && peer.status == 0 ? 0 : 1;
}
