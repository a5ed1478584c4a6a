#include "bench/shaped_link/shaped_link.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "bench/support/child_process.h"
#include "bench/support/exit_trap.h"

namespace bench {

namespace {

constexpr char kNamespacePrefix[] = "sendwell-bench-";
bool g_exists = false;

// The absolute path of a tool in PATH, "" when there is none.
std::string FindTool(const std::string& name) {
  const char* path = getenv("PATH");
  std::stringstream folders(std::string(path ? path : "") + ":/usr/sbin:/sbin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::stringstream in(text);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

bool Run(const std::string& command, std::string* error) {
  std::string output;
  if (RunQuietly(Words(command), &output)) return true;
  while (!output.empty() && output.back() == '\n') output.pop_back();
  *error = "'" + command + "' failed" + (output.empty() ? "" : ": " + output);
  return false;
}

// A zombie counts as gone: nobody may have reaped a benchmark killed
// outright yet.
bool Alive(pid_t pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  size_t end = text.rfind(')');
  return end == std::string::npos || end + 2 >= text.size() || text[end + 2] != 'Z';
}

// Removes namespaces of earlier runs whose process is gone.
void RemoveLeftovers(const std::string& ip) {
  std::string list;
  if (!RunQuietly({ip, "netns", "list"}, &list)) return;
  std::stringstream lines(list);
  std::string line;
  while (std::getline(lines, line)) {
    std::string name = line.substr(0, line.find(' '));
    if (name.rfind(kNamespacePrefix, 0) != 0) continue;
    pid_t pid = static_cast<pid_t>(atol(name.c_str() + strlen(kNamespacePrefix)));
    if (pid > 0 && !Alive(pid)) {
      RunQuietly({ip, "netns", "del", name});
    }
  }
}

}  // namespace

ShapedLink::ShapedLink() {
  const std::string id = std::to_string(getpid());
  client_ns_ = kNamespacePrefix + id + "-client";
  server_ns_ = kNamespacePrefix + id + "-server";
  // Interface names have at most 15 characters.
  client_if_ = "swb" + id + "c";
  server_if_ = "swb" + id + "s";
}

std::unique_ptr<ShapedLink> ShapedLink::Create(std::string* error) {
  if (g_exists) {
    *error = "a shaped link exists already";
    return nullptr;
  }
  if (geteuid() != 0) {
    *error = "needs root (network namespaces and tc)";
    return nullptr;
  }
  std::unique_ptr<ShapedLink> link(new ShapedLink());
  link->ip_ = FindTool("ip");
  link->tc_ = FindTool("tc");
  if (link->ip_.empty() || link->tc_.empty()) {
    *error = "needs the iproute2 tools ip and tc";
    return nullptr;
  }
  RemoveLeftovers(link->ip_);
  // Registered before anything exists, so a half-built link goes too.
  for (const std::string& name : {link->server_ns_, link->client_ns_}) {
    int id = ExitTrap::AddCommand({link->ip_, "netns", "del", name});
    if (id < 0) {
      *error = "cannot register the removal of " + name;
      return nullptr;
    }
    link->removals_.push_back(id);
  }
  g_exists = true;
  if (!link->Build(error)) return nullptr;
  return link;
}

bool ShapedLink::Build(std::string* error) {
  return Run(ip_ + " netns add " + client_ns_, error) &&
         Run(ip_ + " netns add " + server_ns_, error) &&
         Run(ip_ + " link add " + client_if_ + " netns " + client_ns_ + " type veth peer name " +
                 server_if_ + " netns " + server_ns_,
             error) &&
         Ip(client_ns_,
            std::string("addr add ") + kClientAddress + kPrefixLength + " dev " + client_if_,
            error) &&
         Ip(server_ns_,
            std::string("addr add ") + kServerAddress + kPrefixLength + " dev " + server_if_,
            error) &&
         Ip(client_ns_, "link set lo up", error) && Ip(server_ns_, "link set lo up", error) &&
         Ip(client_ns_, "link set " + client_if_ + " up", error) &&
         Ip(server_ns_, "link set " + server_if_ + " up", error);
}

bool ShapedLink::Ip(const std::string& netns, const std::string& args, std::string* error) {
  return Run(ip_ + " -n " + netns + " " + args, error);
}

ShapedLink::~ShapedLink() {
  for (pid_t pid : adopted_) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  for (int id : removals_) ExitTrap::RunNow(id);
  g_exists = false;
}

bool ShapedLink::Limit(int mbit, std::string* error, const std::string& burst) {
  const std::string tbf = " root tbf rate " + std::to_string(mbit) + "mbit burst " + burst +
                          " latency " + kQueueLatency;
  return Run(tc_ + " -n " + client_ns_ + " qdisc replace dev " + client_if_ + tbf, error) &&
         Run(tc_ + " -n " + server_ns_ + " qdisc replace dev " + server_if_ + tbf, error);
}

void ShapedLink::Adopt(pid_t pid) {
  adopted_.push_back(pid);
  ExitTrap::AddProcess(pid);
}

}  // namespace bench
