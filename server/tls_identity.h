// The server's TLS certificate and key.
//
// Given --cert/--key, those files are used as they are. Otherwise the
// server keeps its own identity in its data folder: a self-signed P-256
// certificate for the names 127.0.0.1 and localhost (subject and
// subjectAltName), made on the first start and reused while it still
// loads, matches its key and has not expired, so clients can trust it
// once through SSL_CERT_FILE. The key file is 0600; both files are
// written to a temporary name and renamed, so a crash never leaves half a
// file behind. The data folder is created 0700 if missing.
#ifndef SENDWELL_SERVER_TLS_IDENTITY_H_
#define SENDWELL_SERVER_TLS_IDENTITY_H_

#include <string>

namespace sendwell_server {

struct TlsIdentity {
  std::string cert_path;  // PEM; also what clients trust
  std::string key_path;   // PEM
};

// File names of the identity the server makes for itself.
constexpr char kOwnCertFile[] = "tls-cert.pem";
constexpr char kOwnKeyFile[] = "tls-key.pem";
// Validity of a certificate the server makes.
constexpr long kOwnCertDays = 825;

// Returns false with *error when the given files cannot be read or the
// server's own identity cannot be made.
bool PrepareTlsIdentity(const std::string& data_dir, const std::string& cert_path,
                        const std::string& key_path, TlsIdentity* identity, std::string* error);

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_TLS_IDENTITY_H_
