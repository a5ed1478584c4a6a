/*
 * Tests PrepareTlsIdentity on real files in a temporary folder. The first test makes an identity
 * in folders that do not exist yet, checks the key and folder modes and the names the certificate
 * covers, then shows that a restart keeps the certificate byte for byte and that a damaged one is
 * replaced. The second shows that given paths pass through unchanged without creating the server's
 * own files, and that a missing certificate fails with an error.
 */
#include "server/tls_identity.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace sendwell_server {
namespace {

using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

// The caller owns the result and frees it with X509_free; null means the file is missing or not
// PEM.
X509* LoadCert(const std::string& path) {
  FILE* file = fopen(path.c_str(), "r");
  if (file == nullptr) return nullptr;
  X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
  fclose(file);
  return cert;
}

TEST(TlsIdentityTest, MakesACertificateForLoopbackOnceAndKeepsIt) {
  ScopedTempDir temp;
  // Neither folder exists yet, so a passing first call shows that missing parents are created too.
  const std::string data = temp.path() + "/data/nested";
  TlsIdentity first;
  std::string error;
  ASSERT_TRUE(PrepareTlsIdentity(data, "", "", &first, &error)) << error;
  EXPECT_EQ(first.cert_path, data + "/" + kOwnCertFile);

  struct stat st;
  ASSERT_EQ(stat(first.key_path.c_str(), &st), 0);
  // Masking with 0777 drops the file type bits so that only the permissions are compared.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the key is readable by others";
  ASSERT_EQ(stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  X509* cert = LoadCert(first.cert_path);
  ASSERT_NE(cert, nullptr);
  EXPECT_EQ(X509_check_ip_asc(cert, "127.0.0.1", 0), 1);
  EXPECT_EQ(X509_check_host(cert, "localhost", 0, 0, nullptr), 1);
  // A name outside the subjectAltName entries must not match.
  EXPECT_NE(X509_check_host(cert, "example.com", 0, 0, nullptr), 1);
  X509_free(cert);

  const std::string pem = ReadFile(first.cert_path);
  TlsIdentity second;
  ASSERT_TRUE(PrepareTlsIdentity(data, "", "", &second, &error)) << error;
  EXPECT_EQ(ReadFile(second.cert_path), pem) << "a restart must keep the trusted certificate";

  // Non-PEM text makes the pair fail its check, so this call must make and write a new
  // certificate.
  WriteFile(first.cert_path, "not a certificate");
  ASSERT_TRUE(PrepareTlsIdentity(data, "", "", &second, &error)) << error;
  EXPECT_NE(ReadFile(second.cert_path), pem);
  cert = LoadCert(second.cert_path);
  EXPECT_NE(cert, nullptr) << "a damaged certificate was not replaced";
  X509_free(cert);
}

TEST(TlsIdentityTest, GivenFilesAreUsedAsTheyAre) {
  ScopedTempDir temp;
  TlsIdentity own;
  std::string error;
  ASSERT_TRUE(PrepareTlsIdentity(temp.path() + "/own", "", "", &own, &error)) << error;

  TlsIdentity given;
  ASSERT_TRUE(
      PrepareTlsIdentity(temp.path() + "/unused", own.cert_path, own.key_path, &given, &error));
  EXPECT_EQ(given.cert_path, own.cert_path);
  // With a certificate given, the data folder argument goes unused and nothing is written there.
  EXPECT_FALSE(testing_support::PathExists(temp.path() + "/unused/" + kOwnCertFile));

  // A missing certificate fails even though the key is good.
  EXPECT_FALSE(PrepareTlsIdentity(temp.path() + "/unused", temp.path() + "/missing.pem",
                                  own.key_path, &given, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace sendwell_server
