// Routes that the transport tests (and benchmarks) need, served only with
// --test-routes. Every route lives under /test/; numbers are decimal query
// parameters.
//
//   POST|PUT /test/echo [drop_after=K]
//   GET      /test/echo
//       Reads the body as it streams in and answers in text lines:
//       "method M", "version HTTP/1.x", "length N", "sha256 HEX",
//       "remote-port P", then "header Name: value" for each request header.
//       With drop_after, the connection is reset once K body bytes are in,
//       with no answer.
//   GET /test/download bytes=N [framing=length|chunked|close]
//                      [drop_after=K] [stall_after=K stall_ms=T]
//       N bytes of the pattern of test_pattern.h, framed by Content-Length
//       (the default), chunked, or ended by closing the connection. With
//       drop_after the connection is closed (without a TLS goodbye) after K
//       bytes; with stall_ms the server waits T ms after K bytes.
//   GET|POST /test/status code=N [body=TEXT]      answers with status N
//                                                 (no body for 1xx, 204, 304)
//   GET|POST /test/redirect to=URL [code=N]       status N (302) to URL, or
//                                                 with to=self to itself
//   GET|POST /test/text body=TEXT                 TEXT exactly, as the body
//   GET|POST /test/stall ms=T                     waits T ms, then answers
//
// Waits end early when `stopping` is set, so a stopping server does not
// hang on them. Handlers run on the server's worker threads.
#ifndef SENDWELL_SERVER_TEST_ROUTES_H_
#define SENDWELL_SERVER_TEST_ROUTES_H_

#include <httplib.h>

#include <atomic>

namespace sendwell_server {

void RegisterTestRoutes(httplib::Server& server, const std::atomic<bool>& stopping);

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_TEST_ROUTES_H_
