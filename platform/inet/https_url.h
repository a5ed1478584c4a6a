// Checking and assembling the https URLs the client requests.
//
// Only https is spoken: any other scheme is refused before a byte is sent.
// Blanks and non-ASCII bytes in a URL are percent-encoded, as a browser
// would; control characters (a stray line feed, say) make the URL invalid
// rather than being sent or silently dropped.
#ifndef SENDWELL_PLATFORM_INET_HTTPS_URL_H_
#define SENDWELL_PLATFORM_INET_HTTPS_URL_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace inet {

// The URL ready for curl, or "" with *error set to ERROR_INTERNET_INVALID_URL
// or ERROR_INTERNET_UNRECOGNIZED_SCHEME.
std::string CheckedHttpsUrl(std::string_view url, uint32_t* error);

// "https://host:port/object" for a connection's request; host names an IPv6
// address in brackets where needed; object gets a leading "/" if it lacks one.
std::string ComposeHttpsUrl(std::string_view host, uint16_t port, std::string_view object);

bool IsHttpsUrl(std::string_view url);

// The absolute URL that `reference` (a Location value, perhaps relative)
// names when found at `base`; "" when it cannot be resolved.
std::string ResolveUrl(const std::string& base, const std::string& reference);

// "host:port" of a URL, lower case, the port made explicit; "" when the
// URL does not parse. Two URLs with the same origin reach the same server.
std::string UrlOrigin(const std::string& url);

}  // namespace inet

#endif  // SENDWELL_PLATFORM_INET_HTTPS_URL_H_
