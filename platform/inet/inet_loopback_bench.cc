// Raw throughput and memory of the internet client against sendwell-server
// on loopback, compared in the same run with the curl command-line tool.
//
//   inet_loopback_bench [MEGABYTES]      (default 256)
//
// Uploads a file of that size to /test/echo and downloads as many bytes
// from /test/download (with a Content-Length, and chunked, which the
// client spools to a temporary file to learn the length), through
// CHttpFile in the 8 KB pieces the transfer dialog uses and through curl,
// each in a child process so that its peak resident memory can be read.
// Ends with one line per figure:
//   RESULT <name> ours=<MB/s> peer=<MB/s> ratio=<ours/peer>
//   RESULT <name> peak_kb=<KB>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/inet/internet_session.h"
#include "tests/support/loopback_server.h"

namespace {

constexpr size_t kUploadPiece = 8192;
// This is the same default piece size as inet_test::ReadAll.
constexpr size_t kDownloadPiece = 8191;
// Each figure keeps the best of this many rounds.
constexpr int kRounds = 3;

// The outcome of one measured child process. ok is true only for a normal exit with status 0.
struct Run {
  double seconds = 0;
  double cpu_seconds = 0;
  long peak_kb = 0;
  bool ok = false;
};

Run Measure(const std::function<int()>& child_body) {
  // The clock brackets fork, the child's whole run and the wait, so process start-up and exec are
  // counted.
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  // _exit skips atexit handlers and the flushing of stdio buffers the child copied from the
  // parent.
  if (pid == 0) _exit(child_body());
  int status = 0;
  rusage usage{};
  // wait4 returns the resource usage of this child alone. On Linux, ru_maxrss is in kilobytes.
  wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_kb = usage.ru_maxrss;
  // For example, 1 s 500000 us user plus 0 s 250000 us system gives 1.75.
  run.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Runs in the measured child: becomes curl.
int ExecCurl(std::vector<std::string> args) {
  // The argv pointers point into args, which stays alive until execvp replaces the process.
  // args[0] becomes curl's argv[0].
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execvp("curl", argv.data());
  // This is reached only when execvp fails. Any nonzero status marks the run as failed.
  return 127;
}

// Exit codes: 0 for a 200 answer, 1 for a thrown CInternetException, 2 when the file cannot be
// opened, and 3 for any other status.
int OurUpload(const std::string& host, uint16_t port, const std::string& path, uint64_t size) {
  try {
    CInternetSession session("inet_loopback_bench");
    std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection(host.c_str(), port));
    std::unique_ptr<CHttpFile> file(
        connection->OpenRequest("POST", "/test/echo", nullptr, 1, nullptr, "HTTP/1.0",
                                INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE |
                                    INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_AUTO_REDIRECT));
    file->AddRequestHeaders("Content-Type: application/octet-stream\r\n");
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return 2;
    // The total size is announced before any Write. The file is then streamed in kUploadPiece
    // reads.
    file->SendRequestEx(size);
    char buf[kUploadPiece];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) file->Write(buf, static_cast<size_t>(n));
    close(fd);
    file->EndRequest();
    uint32_t status = 0;
    char line[1024];
    // The echo answer is read and discarded before the status is checked.
    while (file->ReadString(line, sizeof line)) {
    }
    return file->QueryInfoStatusCode(status) && status == 200 ? 0 : 3;
  } catch (const CInternetException& e) {
    std::fprintf(stderr, "upload failed: %s\n", e.text().c_str());
    return 1;
  }
}

// Exit codes: 0 when the advertised length and the bytes read both equal size, 2 for a wrong
// length, 3 for a short or long body, and 1 for an exception. For the chunked URL, GetLength only
// matches after the client has spooled the body.
int OurDownload(const std::string& url, uint64_t size) {
  try {
    CInternetSession session("inet_loopback_bench");
    std::unique_ptr<CHttpFile> file(session.OpenURL(url.c_str()));
    if (file->GetLength() != size) return 2;
    char buf[kDownloadPiece];
    uint64_t total = 0;
    while (size_t n = file->Read(buf, sizeof buf)) total += n;
    return total == size ? 0 : 3;
  } catch (const CInternetException& e) {
    std::fprintf(stderr, "download failed: %s\n", e.text().c_str());
    return 1;
  }
}

// Times start at 1e30, so the first run always replaces them. Times keep the minimum and memory
// keeps the maximum over the rounds. Any failed run ends the whole benchmark with status 1.
struct Best {
  double seconds = 1e30;
  double cpu_seconds = 1e30;
  long peak_kb = 0;
  void Add(const Run& run) {
    if (!run.ok) {
      std::fprintf(stderr, "a run failed\n");
      std::exit(1);
    }
    seconds = std::min(seconds, run.seconds);
    cpu_seconds = std::min(cpu_seconds, run.cpu_seconds);
    peak_kb = std::max(peak_kb, run.peak_kb);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // strtoull gives 0 for non-numeric text. The shift turns megabytes into bytes, for example 256
  // into 268435456.
  uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  const uint64_t size = megabytes << 20;
  // A value already in the environment wins over the compiled-in build directory.
  if (getenv("SENDWELL_BUILD_DIR") == nullptr) setenv("SENDWELL_BUILD_DIR", SENDWELL_BUILD_DIR, 1);
  testing_support::ScopedTempDir temp;
  testing_support::LoopbackServer server;
  if (!server.ok()) return 1;

  std::string source = temp.path() + "/upload.bin";
  {
    std::vector<char> block(1 << 20);
    // size is always a whole number of megabytes, so writing whole 1 MB blocks produces exactly
    // size bytes.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + (i >> 9));
    int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (uint64_t done = 0; done < size; done += block.size()) {
      if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return 1;
    }
    close(fd);
  }
  const std::string upload_url = server.Url("/test/echo");
  const std::string download_url = server.Url("/test/download?bytes=" + std::to_string(size));
  // No Content-Length: the client spools the body to learn its length.
  const std::string chunked_url = download_url + "&framing=chunked";
  const std::string ca = server.ca_path();

  std::printf(
      "inet_loopback_bench: %llu MB over loopback HTTPS to sendwell-server,\n"
      "CHttpFile (8 KB pieces) against curl %s, best of %d\n",
      static_cast<unsigned long long>(megabytes), "(command line)", kRounds);
  Best our_up, curl_up, our_down, curl_down, our_chunked, curl_chunked;
  // Within each round, our client and curl run in turn for upload, download and chunked download.
  for (int round = 0; round < kRounds; ++round) {
    our_up.Add(Measure([&] { return OurUpload(server.host(), server.port(), source, size); }));
    curl_up.Add(Measure([&] {
      // "-H Expect:" removes curl's Expect header, and -X POST makes the -T file upload a POST
      // instead of curl's default PUT.
      return ExecCurl({"curl", "-sS", "--fail", "--cacert", ca, "-o", "/dev/null", "-X", "POST",
                       "-H", "Expect:", "-H", "Content-Type: application/octet-stream", "-T",
                       source, upload_url});
    }));
    our_down.Add(Measure([&] { return OurDownload(download_url, size); }));
    curl_down.Add(Measure([&] {
      return ExecCurl({"curl", "-sS", "--fail", "--cacert", ca, "-o", "/dev/null", download_url});
    }));
    our_chunked.Add(Measure([&] { return OurDownload(chunked_url, size); }));
    curl_chunked.Add(Measure([&] {
      return ExecCurl({"curl", "-sS", "--fail", "--cacert", ca, "-o", "/dev/null", chunked_url});
    }));
  }
  // For example, 256 MB in a best time of 2.0 s gives 128.0 MB/s. A ratio above 1 means our client
  // was faster.
  auto rate = [&](const Best& b) { return static_cast<double>(megabytes) / b.seconds; };
  auto line = [&](const char* name, const Best& ours, const Best& peer) {
    std::printf("%s: client CPU ours %.2f s, curl %.2f s\n", name, ours.cpu_seconds,
                peer.cpu_seconds);
    std::printf("RESULT %s ours=%.1f peer=%.1f ratio=%.3f\n", name, rate(ours), rate(peer),
                rate(ours) / rate(peer));
  };
  // "spooled" is the chunked download.
  std::printf(
      "peak resident memory: ours upload %ld KB, download %ld KB, spooled %ld KB; "
      "curl upload %ld KB, download %ld KB\n",
      our_up.peak_kb, our_down.peak_kb, our_chunked.peak_kb, curl_up.peak_kb, curl_down.peak_kb);
  line("upload-loopback-raw", our_up, curl_up);
  line("download-loopback-raw", our_down, curl_down);
  line("download-chunked-loopback-raw", our_chunked, curl_chunked);
  std::printf("RESULT rss-upload-raw peak_kb=%ld\n", our_up.peak_kb);
  std::printf("RESULT rss-download-raw peak_kb=%ld\n", our_down.peak_kb);
  std::printf("RESULT rss-download-chunked-raw peak_kb=%ld\n", our_chunked.peak_kb);
  return 0;
}
