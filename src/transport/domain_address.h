// Where the Domain property points: a host, optionally with a port.
#ifndef SENDWELL_SRC_TRANSPORT_DOMAIN_ADDRESS_H_
#define SENDWELL_SRC_TRANSPORT_DOMAIN_ADDRESS_H_

#include <cstdint>
#include <string>

// Reads Domain as the server part of "https://<Domain>/": a host name or
// address ("[::1]" for IPv6), then ":port" (443 when absent), and anything
// after a "/" ignored. False when that is no usable server: empty, a user
// part, a port that is not 1..65535, or characters a host cannot hold.
bool SplitDomain(const std::string& domain, std::string* host, uint16_t* port);

#endif  // SENDWELL_SRC_TRANSPORT_DOMAIN_ADDRESS_H_
