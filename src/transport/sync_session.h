// The control's HTTP sessions and the rules its requests share.
//
// CSyncSession is the download's session: the agent "Vaultry_Sendwell_Client"
// and the preconfigured (environment) proxy. The upload opens a plain
// CInternetSession whose agent is the module's name. Sessions are
// synchronous: every call blocks the UI thread until it is done.
#ifndef SENDWELL_SRC_TRANSPORT_SYNC_SESSION_H_
#define SENDWELL_SRC_TRANSPORT_SYNC_SESSION_H_

#include <cstdint>

#include "platform/inet/internet_session.h"

constexpr char kDownloadAgent[] = "Vaultry_Sendwell_Client";

// Every POST: reuse a connection, keep the answer out of any cache, TLS,
// and no redirect following (a redirect is the answer).
constexpr uint32_t kPostRequestFlags = INTERNET_FLAG_EXISTING_CONNECT |
                                       INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_SECURE |
                                       INTERNET_FLAG_NO_AUTO_REDIRECT;
static_assert(kPostRequestFlags == 0x24A00000);
constexpr char kPostVersion[] = "HTTP/1.0";

class CSyncSession : public CInternetSession {
 public:
  CSyncSession(const char* agent, uint32_t accessType) : CInternetSession(agent, 1, accessType) {}
};

// A status passes when it is 2xx.
constexpr bool StatusPasses(uint32_t code) { return code / 100 == 2; }

#endif  // SENDWELL_SRC_TRANSPORT_SYNC_SESSION_H_
