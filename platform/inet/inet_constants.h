// Flags, ports and error numbers of the internet client.
//
// The values are the classic ones of the Windows internet client, so that
// code written against that interface passes and tests the same numbers
// here. Only what this client reads or raises is defined.
#ifndef SENDWELL_PLATFORM_INET_INET_CONSTANTS_H_
#define SENDWELL_PLATFORM_INET_INET_CONSTANTS_H_

#include <cstdint>

// Access types of a session.
constexpr uint32_t INTERNET_OPEN_TYPE_PRECONFIG = 0;  // proxy from https_proxy / no_proxy
constexpr uint32_t INTERNET_OPEN_TYPE_DIRECT = 1;     // never a proxy

// Request flags.
constexpr uint32_t INTERNET_FLAG_TRANSFER_BINARY = 0x00000002;
constexpr uint32_t INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
constexpr uint32_t INTERNET_FLAG_SECURE = 0x00800000;
constexpr uint32_t INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
constexpr uint32_t INTERNET_FLAG_EXISTING_CONNECT = 0x20000000;
// The flags every POST of the control carries, as one number.
static_assert((INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE |
               INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_AUTO_REDIRECT) == 0x24A00000);

// Header-adding modes.
constexpr uint32_t HTTP_ADDREQ_FLAG_ADD_IF_NEW = 0x10000000;
constexpr uint32_t HTTP_ADDREQ_FLAG_ADD = 0x20000000;
constexpr uint32_t HTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

constexpr uint16_t INTERNET_DEFAULT_HTTPS_PORT = 443;

// Error numbers carried by CInternetException.
constexpr uint32_t ERROR_INTERNET_OUT_OF_HANDLES = 12001;
constexpr uint32_t ERROR_INTERNET_TIMEOUT = 12002;
constexpr uint32_t ERROR_INTERNET_EXTENDED_ERROR = 12003;
constexpr uint32_t ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr uint32_t ERROR_INTERNET_INVALID_URL = 12005;
constexpr uint32_t ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr uint32_t ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr uint32_t ERROR_INTERNET_INVALID_OPERATION = 12016;
constexpr uint32_t ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr uint32_t ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
constexpr uint32_t ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr uint32_t ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr uint32_t ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr uint32_t ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
constexpr uint32_t ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
constexpr uint32_t ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR = 12040;
constexpr uint32_t ERROR_INTERNET_INVALID_CA = 12045;
constexpr uint32_t ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr uint32_t ERROR_HTTP_REDIRECT_FAILED = 12156;
constexpr uint32_t ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
constexpr uint32_t ERROR_INTERNET_SEC_INVALID_CERT = 12169;

#endif  // SENDWELL_PLATFORM_INET_INET_CONSTANTS_H_
