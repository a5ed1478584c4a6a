#include "server/test_routes.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/sha256_hasher.h"
#include "server/test_pattern.h"

namespace sendwell_server {

namespace {

// Pieces in which a download is produced.
constexpr size_t kDownloadPiece = 64 * 1024;

std::optional<uint64_t> NumberParam(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  std::string text = req.get_param_value(name);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 19) {
    return std::nullopt;
  }
  return std::stoull(text);
}

void BadRequest(httplib::Response& res, const std::string& why) {
  res.status = 400;
  res.set_content(why + "\n", "text/plain");
}

enum class Drop { kReset, kClose };

// Cuts the connection under the request, without a TLS goodbye: a reset
// (which also discards what the client has not read yet) or a plain close
// (which lets the client read everything sent before it).
void DropConnection(const httplib::Request& req, Drop how) {
  if (req.ssl == nullptr) return;
  int fd = SSL_get_fd(req.ssl);
  if (fd < 0) return;
  if (how == Drop::kReset) {
    linger hard_close{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard_close, sizeof hard_close);
  }
  shutdown(fd, SHUT_RDWR);
}

void Wait(uint64_t ms, const std::atomic<bool>& stopping) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopping && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string EchoText(const httplib::Request& req, uint64_t length, const std::string& sha256) {
  std::string text = "method " + req.method + "\nversion " + req.version + "\nlength " +
                     std::to_string(length) + "\nsha256 " + sha256 + "\nremote-port " +
                     std::to_string(req.remote_port) + "\n";
  for (const auto& [name, value] : req.headers) {
    // httplib adds these itself; they were not sent.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    text += "header " + name + ": " + value + "\n";
  }
  return text;
}

void EchoUpload(const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader& content_reader) {
  std::optional<uint64_t> drop_after = NumberParam(req, "drop_after");
  Sha256Hasher sha;
  uint64_t length = 0;
  bool dropped = false;
  content_reader([&](const char* data, size_t n) {
    sha.Update(data, n);
    length += n;
    if (drop_after && length >= *drop_after) {
      DropConnection(req, Drop::kReset);
      dropped = true;
      return false;
    }
    return true;
  });
  if (dropped) return;
  res.set_content(EchoText(req, length, sha.HexDigest()), "text/plain");
}

void Download(const httplib::Request& req, httplib::Response& res,
              const std::atomic<bool>& stopping) {
  std::optional<uint64_t> bytes = NumberParam(req, "bytes");
  if (!bytes) return BadRequest(res, "bytes=N is required");
  std::string framing = req.has_param("framing") ? req.get_param_value("framing") : "length";
  std::optional<uint64_t> drop_after = NumberParam(req, "drop_after");
  std::optional<uint64_t> stall_after = NumberParam(req, "stall_after");
  uint64_t stall_ms = NumberParam(req, "stall_ms").value_or(0);
  const httplib::Request* request = &req;
  const uint64_t total = *bytes;
  auto stalled = std::make_shared<bool>(false);

  // Produces the bytes from offset on, in pieces that stop exactly at the
  // points where the test wants something to happen.
  auto produce = [=, &stopping](uint64_t offset, httplib::DataSink& sink) {
    if (drop_after && offset >= *drop_after) {
      DropConnection(*request, Drop::kClose);
      return false;
    }
    if (stall_after && offset >= *stall_after && !*stalled) {
      *stalled = true;
      Wait(stall_ms, stopping);
    }
    uint64_t end = std::min<uint64_t>(total, offset + kDownloadPiece);
    if (drop_after && *drop_after > offset) end = std::min(end, *drop_after);
    if (stall_after && !*stalled && *stall_after > offset) end = std::min(end, *stall_after);
    std::vector<char> piece(end - offset);
    FillPattern(offset, piece.data(), piece.size());
    return sink.write(piece.data(), piece.size());
  };

  if (framing == "length" && total == 0) {
    // httplib takes a zero-length provider for one without a length.
    res.set_content("", "application/octet-stream");
  } else if (framing == "length") {
    res.set_content_provider(total, "application/octet-stream",
                             [produce](size_t offset, size_t, httplib::DataSink& sink) {
                               return produce(offset, sink);
                             });
  } else if (framing == "chunked" || framing == "close") {
    bool close_delimited = framing == "close";
    auto provider = [produce, total, request, close_delimited](size_t offset,
                                                               httplib::DataSink& sink) {
      if (offset >= total) {
        // httplib would keep the connection open after such a body.
        if (close_delimited) DropConnection(*request, Drop::kClose);
        sink.done();
        return true;
      }
      return produce(offset, sink);
    };
    if (framing == "chunked") {
      res.set_chunked_content_provider("application/octet-stream", provider);
    } else {
      res.set_header("Connection", "close");
      res.set_content_provider("application/octet-stream", provider);
    }
  } else {
    BadRequest(res, "framing is length, chunked or close");
  }
}

void Status(const httplib::Request& req, httplib::Response& res) {
  std::optional<uint64_t> code = NumberParam(req, "code");
  if (!code || *code < 100 || *code > 999) return BadRequest(res, "code=N is required");
  res.status = static_cast<int>(*code);
  // These answers have no body by definition.
  if (*code < 200 || *code == 204 || *code == 304) return;
  std::string body = req.has_param("body") ? req.get_param_value("body")
                                           : "status " + std::to_string(*code) + "\n";
  res.set_content(body, "text/plain");
}

void Redirect(const httplib::Request& req, httplib::Response& res) {
  if (!req.has_param("to")) return BadRequest(res, "to=URL is required");
  int code = static_cast<int>(NumberParam(req, "code").value_or(302));
  std::string to = req.get_param_value("to");
  if (to == "self") to = req.target;
  res.set_redirect(to, code);
  res.set_content("moved to " + to + "\n", "text/plain");
}

void Text(const httplib::Request& req, httplib::Response& res) {
  res.set_content(req.has_param("body") ? req.get_param_value("body") : "", "text/plain");
}

}  // namespace

void RegisterTestRoutes(httplib::Server& server, const std::atomic<bool>& stopping) {
  server.Post("/test/echo", EchoUpload);
  server.Put("/test/echo", EchoUpload);
  server.Get("/test/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(EchoText(req, 0, Sha256Hasher().HexDigest()), "text/plain");
  });
  server.Get("/test/download", [&stopping](const httplib::Request& req, httplib::Response& res) {
    Download(req, res, stopping);
  });
  auto stall = [&stopping](const httplib::Request& req, httplib::Response& res) {
    Wait(NumberParam(req, "ms").value_or(0), stopping);
    res.set_content("waited\n", "text/plain");
  };
  for (const char* verb : {"GET", "POST"}) {
    auto route = [&](const char* pattern, httplib::Server::Handler handler) {
      if (std::string(verb) == "GET") {
        server.Get(pattern, handler);
      } else {
        server.Post(pattern, handler);
      }
    };
    route("/test/status", Status);
    route("/test/redirect", Redirect);
    route("/test/text", Text);
    route("/test/stall", stall);
  }
}

}  // namespace sendwell_server
