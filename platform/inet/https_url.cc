/*
 * Checks, builds and resolves https URLs with libcurl's URL API. Raw input first goes through
 * EscapeUnsafeBytes, which percent-encodes blanks and high bytes and reports control bytes; any
 * control byte rejects the URL. CheckedHttpsUrl parses the escaped text with curl and then
 * requires https twice: in curl's parsed scheme and as the literal prefix. ResolveUrl lays a
 * reference over a base in one CURLU handle, and UrlOrigin reduces a URL to lower-case host:port
 * with the default port filled in.
 */
#include "platform/inet/https_url.h"

#include <curl/curl.h>
#include <strings.h>

#include <cctype>
#include <memory>

#include "platform/inet/inet_constants.h"

namespace inet {

namespace {

constexpr std::string_view kHttpsPrefix = "https://";

// Each space and each byte from 0x80 up becomes %XX in upper-case hex, and all other bytes are
// copied unchanged. For example, byte 0xC3 gives '%', kHex[12] = 'C', kHex[3] = '3'.
std::string EscapeUnsafeBytes(std::string_view text, bool* has_control) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  *has_control = false;
  for (unsigned char c : text) {
    // DEL counts as a control byte too. The flag is only set here and the byte is still copied, so
    // every caller must test it.
    if (c < 0x20 || c == 0x7f) *has_control = true;
    if (c == ' ' || c >= 0x80) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

bool IsHttpsUrl(std::string_view url) {
  return url.size() >= kHttpsPrefix.size() &&
         strncasecmp(url.data(), kHttpsPrefix.data(), kHttpsPrefix.size()) == 0;
}

std::string CheckedHttpsUrl(std::string_view url, uint32_t* error) {
  bool has_control = false;
  std::string escaped = EscapeUnsafeBytes(url, &has_control);
  // The deleter frees the curl handle on every return path.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  // curl_url() may return null, so that case fails the same way as a parse error.
  if (has_control || parsed == nullptr ||
      curl_url_set(parsed.get(), CURLUPART_URL, escaped.c_str(), 0) != CURLUE_OK) {
    *error = ERROR_INTERNET_INVALID_URL;
    return {};
  }
  char* scheme = nullptr;
  bool https = curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
               strcasecmp(scheme, "https") == 0;
  curl_free(scheme);
  if (!https || !IsHttpsUrl(escaped)) {
    *error = ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    return {};
  }
  *error = 0;
  // The escaped input is returned, not curl's reassembled form.
  return escaped;
}

std::string ComposeHttpsUrl(std::string_view host, uint16_t port, std::string_view object) {
  std::string url(kHttpsPrefix);
  bool ipv6 = host.find(':') != std::string_view::npos && host.front() != '[';
  if (ipv6) url += '[';
  url += host;
  if (ipv6) url += ']';
  // The port is always written, even 443.
  url += ':' + std::to_string(port);
  if (object.empty() || object.front() != '/') url += '/';
  url += object;
  return url;
}

std::string ResolveUrl(const std::string& base, const std::string& reference) {
  bool has_control = false;
  std::string escaped = EscapeUnsafeBytes(reference, &has_control);
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  // Setting CURLUPART_URL a second time on the same handle makes curl resolve the reference
  // against the base already set. Only the reference is escaped and checked for control bytes.
  if (has_control || url == nullptr ||
      curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, escaped.c_str(), 0) != CURLUE_OK) {
    return {};
  }
  char* resolved = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) return {};
  std::string result = resolved;
  curl_free(resolved);
  return result;
}

std::string UrlOrigin(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (parsed == nullptr || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return {};
  }
  char* host = nullptr;
  char* port = nullptr;
  std::string origin;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parsed.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    origin = std::string(host) + ":" + port;
    for (char& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  curl_free(host);
  curl_free(port);
  return origin;
}

}  // namespace inet
