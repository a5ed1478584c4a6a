/*
 * Turns a failed curl transfer into a CInternetException. ErrorNumber maps the CURLcode to the
 * framework's error number, asking the easy handle for more where one code covers several causes:
 * the certificate verdict, the OS errno, or the proxy's CONNECT status. CurlFailure adds the text
 * from curl's error buffer, or curl's generic text for the code when the buffer is empty.
 */
#include "platform/inet/curl_error.h"

#include <openssl/x509_vfy.h>

#include <cerrno>
#include <string>

#include "platform/inet/inet_constants.h"

namespace inet {

namespace {

uint32_t CertificateError(CURL* easy) {
  // Stays X509_V_OK if curl has no verdict to report, which is then read as a host-name failure.
  long verdict = X509_V_OK;
  curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verdict);
  switch (verdict) {
    // The chain was fine, so curl's own host-name check failed (it marks
    // the verdict unspecified).
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return ERROR_INTERNET_INVALID_CA;
    default:
      return ERROR_INTERNET_SEC_INVALID_CERT;
  }
}

// A connection that broke while in use: reset by the peer, or just gone.
uint32_t BrokenConnectionError(CURL* easy) {
  // ECONNRESET or EPIPE means the peer reset or closed; any other errno, including 0, counts as
  // aborted.
  long os_error = 0;
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error);
  return os_error == ECONNRESET || os_error == EPIPE ? ERROR_INTERNET_CONNECTION_RESET
                                                     : ERROR_INTERNET_CONNECTION_ABORTED;
}

bool ProxyRefusedTunnel(CURL* easy) {
  // Stays 0 when no CONNECT was answered, so only a proxy's 3xx, 4xx or 5xx answer to the tunnel
  // request counts as refused.
  long proxy_status = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &proxy_status);
  return proxy_status >= 300;
}

uint32_t ErrorNumber(CURL* easy, CURLcode result) {
  switch (result) {
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      // A refused tunnel becomes the extended error so that CurlFailure can put the proxy's status
      // in the message.
      return ProxyRefusedTunnel(easy) ? ERROR_INTERNET_EXTENDED_ERROR
                                      : ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_UNSUPPORTED_PROTOCOL:  // schemes are checked earlier: an HTTP/0.9 answer
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      // The same proxy check comes first here, since a refused tunnel can also surface as a send
      // or receive failure.
      return ProxyRefusedTunnel(easy) ? ERROR_INTERNET_EXTENDED_ERROR : BrokenConnectionError(easy);
    case CURLE_PEER_FAILED_VERIFICATION:
      return CertificateError(easy);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_TOO_MANY_REDIRECTS:
      return ERROR_HTTP_REDIRECT_FAILED;
    default:
      return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

}  // namespace

CInternetException CurlFailure(CURL* easy, CURLcode result, const char* error_buffer,
                               uintptr_t context) {
  std::string detail = error_buffer != nullptr ? error_buffer : "";
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  if (detail.empty()) detail = curl_easy_strerror(result);
  uint32_t error = ErrorNumber(easy, result);
  // The proxy status is read again here because ErrorNumber returns only the error number.
  if (error == ERROR_INTERNET_EXTENDED_ERROR) {
    long proxy_status = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &proxy_status);
    // For a proxy that answered 407, the message reads "The proxy answered 407: " followed by the
    // detail and a full stop.
    return CInternetException(
        error, "The proxy answered " + std::to_string(proxy_status) + ": " + detail + ".", context);
  }
  return MakeInternetException(error, detail, context);
}

}  // namespace inet
