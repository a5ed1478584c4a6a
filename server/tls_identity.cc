/*
 * Picks the TLS certificate and key the server serves. Given paths are only checked to load and
 * then used as they are; otherwise the server's own pair in the data folder is reused while
 * StillGood accepts it, or replaced. A replacement is built in memory by MakeIdentity as a fresh
 * P-256 key and a self-signed certificate, then stored by WritePem through a temporary file and a
 * rename. OpenSSL objects are held in unique_ptrs that call that library's own free functions, so
 * early returns release them.
 */
#include "server/tls_identity.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "server/disk_folder.h"

namespace sendwell_server {

namespace {

// Lets unique_ptr release an OpenSSL object through that library's own free function, which is
// fixed as a template argument so the deleter carries no state.
template <typename T, void (*Free)(T*)>
struct OpenSslDeleter {
  void operator()(T* p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>>;

// Takes only the oldest entry of this thread's OpenSSL error queue; with an empty queue the text
// stays "unknown error".
std::string OpenSslError(const char* what) {
  unsigned long code = ERR_get_error();
  char text[256] = "unknown error";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

// Returns null both when the file cannot be opened and when it holds no PEM certificate, so
// callers cannot tell the two apart.
X509Ptr LoadCert(const std::string& path) {
  BioPtr bio(BIO_new_file(path.c_str(), "r"));
  if (!bio) return nullptr;
  return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

KeyPtr LoadKey(const std::string& path) {
  BioPtr bio(BIO_new_file(path.c_str(), "r"));
  if (!bio) return nullptr;
  return KeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

// A pair is kept only if both files load, the key belongs to the certificate, and notAfter is
// later than now plus 24 hours; X509_cmp_time gives 0 for a malformed time, which also counts as
// not good.
bool StillGood(const std::string& cert_path, const std::string& key_path) {
  X509Ptr cert = LoadCert(cert_path);
  KeyPtr key = LoadKey(key_path);
  if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1) return false;
  // Renew a day early rather than serve an expired certificate.
  time_t tomorrow = time(nullptr) + 24 * 3600;
  return X509_cmp_time(X509_get0_notAfter(cert.get()), &tomorrow) > 0;
}

// The certificate stands as both subject and issuer in the context, which the "hash" subject key
// identifier needs, so the public key must already be set. X509_add_ext keeps its own copy, so the
// local extension is freed either way.
bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Outputs are set only on success. Version value 2 means X.509 v3, which extensions need. Validity
// starts an hour back, so clients whose clocks lag by up to an hour still accept it, and runs
// kOwnCertDays ahead: 825 × 86,400 = 71,280,000 seconds.
bool MakeIdentity(KeyPtr* key_out, X509Ptr* cert_out, std::string* error) {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) {
    *error = OpenSslError("cannot make a key");
    return false;
  }
  X509Ptr cert(X509_new());
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  serial[0] &= 0x7f;  // a positive serial number
  BIGNUM* serial_number = BN_bin2bn(serial, sizeof serial, nullptr);
  bool ok = cert && serial_number && X509_set_version(cert.get(), 2) == 1 &&
            BN_to_ASN1_INTEGER(serial_number, X509_get_serialNumber(cert.get())) != nullptr &&
            X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(cert.get()), kOwnCertDays * 24 * 3600) != nullptr &&
            X509_set_pubkey(cert.get(), key.get()) == 1;
  // BN_to_ASN1_INTEGER has written the value into the certificate's own serial field, so the
  // BIGNUM is no longer needed.
  BN_free(serial_number);
  if (ok) {
    // The issuer is set to the subject, which together with signing by the same key makes the
    // certificate self-issued.
    X509_NAME* name = X509_get_subject_name(cert.get());
    ok = X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                    reinterpret_cast<const unsigned char*>("sendwell-server"), -1,
                                    -1, 0) == 1 &&
         X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                    reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                                    0) == 1 &&
         X509_set_issuer_name(cert.get(), name) == 1;
  }
  // Self-signed and trusted directly: it is its own authority.
  ok = ok && AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") &&
       AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") &&
       AddExtension(cert.get(), NID_ext_key_usage, "serverAuth") &&
       AddExtension(cert.get(), NID_subject_key_identifier, "hash") &&
       AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
       X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
  if (!ok) {
    *error = OpenSslError("cannot make a certificate");
    return false;
  }
  *key_out = std::move(key);
  *cert_out = std::move(cert);
  return true;
}

// Writes through a temporary file and a rename, with the given mode.
bool WritePem(const std::string& path, mode_t mode, const std::function<bool(BIO*)>& write,
              std::string* error) {
  std::string temp = path + ".tmp";
  // A leftover temporary from an interrupted run is truncated and reused; the mode applies only
  // when open creates the file, less the process umask.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    *error = "cannot write " + temp + ": " + std::strerror(errno);
    return false;
  }
  // Once fdopen succeeds the FILE owns fd, and BIO_CLOSE passes the FILE on to the BIO, so each
  // failure branch closes only the innermost owner that exists.
  FILE* file = fdopen(fd, "w");
  BioPtr bio(file != nullptr ? BIO_new_fp(file, BIO_CLOSE) : nullptr);
  if (!bio) {
    if (file != nullptr)
      fclose(file);
    else
      close(fd);
    *error = "cannot write " + temp;
    return false;
  }
  // The flush moves BIO and stdio buffers into fd, and fsync puts the bytes on disk before the
  // rename shows them under the real name; the reset then closes the FILE and fd.
  bool ok = write(bio.get()) && BIO_flush(bio.get()) == 1 && fsync(fd) == 0;
  bio.reset();
  // On any failure the temporary is removed, and whatever file was already at path stays
  // untouched.
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

bool PrepareTlsIdentity(const std::string& data_dir, const std::string& cert_path,
                        const std::string& key_path, TlsIdentity* identity, std::string* error) {
  // A given pair is checked only for loading; neither the key match nor the dates are tested, and
  // data_dir is not touched. An empty key_path fails to load.
  if (!cert_path.empty()) {
    if (!LoadCert(cert_path) || !LoadKey(key_path)) {
      *error = "cannot read the certificate " + cert_path + " or the key " + key_path;
      return false;
    }
    *identity = {cert_path, key_path};
    return true;
  }
  if (!MakePrivateFolder(data_dir, error)) return false;
  TlsIdentity own{data_dir + "/" + kOwnCertFile, data_dir + "/" + kOwnKeyFile};
  if (!StillGood(own.cert_path, own.key_path)) {
    KeyPtr key;
    X509Ptr cert;
    if (!MakeIdentity(&key, &cert, error)) return false;
    // A crash between the two writes leaves a pair that does not match,
    // which the next start replaces.
    if (!WritePem(
            own.key_path, 0600,
            [&](BIO* bio) {
              return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr,
                                              nullptr) == 1;
            },
            error) ||
        !WritePem(
            own.cert_path, 0644, [&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()) == 1; },
            error)) {
      // error already names the file that failed; *identity keeps its old value.
      return false;
    }
  }
  *identity = own;
  return true;
}

}  // namespace sendwell_server
