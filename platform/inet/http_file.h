// CHttpFile: one HTTP request and its response.
//
// Made by CHttpConnection::OpenRequest (opened, not sent) or by
// CInternetSession::OpenURL (already answered); deleted by the caller, who
// may delete it at any point: an unfinished exchange is dropped with its
// connection. A request goes
//   opened --AddRequestHeaders*--> SendRequestEx --Write*--> EndRequest --> answered
//   opened --AddRequestHeaders*--> SendRequest -----------------------> answered
// and in the answered state the status, length and body can be read.
// A call out of this order throws ERROR_INTERNET_INCORRECT_HANDLE_STATE.
//
// Every call blocks the calling thread until it is done (see
// CInternetSession for time-outs and the idle hook) and throws
// CInternetException on failure, except AddRequestHeaders and
// QueryInfoStatusCode, which answer false. After a failure the exchange is
// over and its connection closed; later calls throw the same error (reads
// first return the body bytes that arrived before it). Memory stays
// bounded however large the body: bytes move between the caller's buffers
// and the socket through a queue of at most inet::kQueueLimit each way
// (curl_request.h). One thread.
#ifndef SENDWELL_PLATFORM_INET_HTTP_FILE_H_
#define SENDWELL_PLATFORM_INET_HTTP_FILE_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/inet/inet_constants.h"

namespace inet {
class SessionEngine;
struct RequestSpec;
}  // namespace inet

class CHttpFile {
 public:
  ~CHttpFile();
  CHttpFile(const CHttpFile&) = delete;
  CHttpFile& operator=(const CHttpFile&) = delete;

  // Adds header lines ("\n"- or "\r\n"-separated; length -1 for a
  // NUL-terminated text) before the request is sent. With
  // HTTP_ADDREQ_FLAG_ADD_IF_NEW a line whose name the request already has
  // (User-Agent, say) is skipped and the rest are added. False, adding
  // nothing, for text that is not header lines or a request already sent.
  bool AddRequestHeaders(const char* headers, uint32_t flags = HTTP_ADDREQ_FLAG_ADD_IF_NEW,
                         int length = -1);

  // Connects and sends the request line and headers, declaring a body of
  // exactly totalLength bytes (the Content-Length). Returns when the
  // server can take the body.
  void SendRequestEx(uint64_t totalLength, uint32_t flags = 0, uintptr_t context = 1);
  // Sends the next n bytes of the body; returns when all are handed to the
  // connection's write-behind queue, which drains meanwhile and between
  // calls; the write that completes the declared length returns when the
  // queue is empty. A failure of bytes accepted earlier is thrown here or
  // by EndRequest. More bytes than remain of the declared length throw
  // ERROR_INTERNET_INVALID_OPERATION and send nothing.
  void Write(const void* data, size_t n);
  // With the declared length sent, waits for the response's headers. Short
  // of it, drops the request and its connection at once and throws
  // ERROR_INTERNET_CONNECTION_ABORTED: the server never sees a complete
  // request.
  void EndRequest(uint32_t flags = 0, uintptr_t context = 1);

  // Sends the request with no body (a POST declares Content-Length: 0) and
  // waits for the response's headers.
  void SendRequest();

  // The response's status code; false (code untouched) before an answer.
  bool QueryInfoStatusCode(uint32_t& code);

  // Fills buf with up to n body bytes, waiting until n are there or the
  // body ends; 0 means the end of the body.
  size_t Read(void* buf, size_t n);

  // Reads a text line into buf: stops after the line feed (kept), after
  // max - 1 characters, or at the end of the body; carriage returns are
  // dropped; the text is NUL-terminated. Returns nullptr, with nothing
  // stored, when the body had already ended. The body is read in blocks of
  // kLineBlockSize behind this; Read continues after the last character
  // taken here. max must be at least 2.
  char* ReadString(char* buf, unsigned max);
  // The same, but the line must be complete (as above: its line feed,
  // max - 1 characters, or the end of the body) within `window` of real
  // time. A line that is not counts as none: nullptr, and the exchange is
  // over, as after a failure, with ERROR_INTERNET_TIMEOUT.
  char* ReadString(char* buf, unsigned max, std::chrono::milliseconds window);

  // The length of the whole body, including anything already read. It is
  // the Content-Length when the server sent one; otherwise the rest of the
  // body is first stored in a private temporary file, and later reads come
  // from there. The read position does not move.
  uint64_t GetLength();

  // Drops the exchange (see the top); later calls throw. Harmless twice.
  void Close();

  uintptr_t GetContext() const;

  static constexpr size_t kLineBlockSize = 4096;

 private:
  friend class CHttpConnection;
  friend class CInternetSession;
  struct Impl;
  // An opened request; spec.headers are its first lines. Redirects are
  // followed only when follow_redirects is set.
  CHttpFile(std::shared_ptr<inet::SessionEngine> engine, const inet::RequestSpec& spec,
            bool follow_redirects);

  std::unique_ptr<Impl> impl_;
};

#endif  // SENDWELL_PLATFORM_INET_HTTP_FILE_H_
