// Traditional PKWARE ("ZipCrypto") encryption of one entry's data.
//
// Construct with the password, write Header() in front of the data, then
// pass every following byte through Encrypt in order. The scheme is weak by
// today's measure; it is kept because every zip reader understands it.
#ifndef SENDWELL_PLATFORM_DZIP_PKWARE_ENCRYPTOR_H_
#define SENDWELL_PLATFORM_DZIP_PKWARE_ENCRYPTOR_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dzip/zip_format.h"

namespace dzip {

class PkwareEncryptor {
 public:
  explicit PkwareEncryptor(const std::string& password);

  // The encrypted 12-byte header: 11 random bytes and `check_byte`, which a
  // reader compares to tell a wrong password early. Call once, first.
  std::string Header(uint8_t check_byte);

  void Encrypt(unsigned char* data, size_t size);

 private:
  void UpdateKeys(unsigned char plain);
  unsigned char KeyStreamByte() const;

  uint32_t keys_[3];
};

}  // namespace dzip

#endif  // SENDWELL_PLATFORM_DZIP_PKWARE_ENCRYPTOR_H_
