/*
 * Encrypts entry data with the traditional PKWARE stream cipher. The password seeds three keys,
 * each byte is XORed with a key-stream byte, and then the plaintext byte stirs the keys. Header
 * and Encrypt advance the same state, so the header must go through first.
 */
#include "platform/dzip/pkware_encryptor.h"

#include <zlib.h>

#include <random>

namespace dzip {
namespace {

uint32_t Crc32Byte(uint32_t crc, unsigned char b) {
  static const z_crc_t* const table = get_crc_table();
  return table[(crc ^ b) & 0xff] ^ (crc >> 8);
}

}  // namespace

PkwareEncryptor::PkwareEncryptor(const std::string& password)
    : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
  for (char c : password) UpdateKeys(static_cast<unsigned char>(c));
}

std::string PkwareEncryptor::Header(uint8_t check_byte) {
  unsigned char header[kPkwareHeaderSize];
  std::random_device random;
  for (size_t i = 0; i < sizeof(header) - 1; ++i) header[i] = static_cast<unsigned char>(random());
  header[sizeof(header) - 1] = check_byte;
  Encrypt(header, sizeof(header));
  return std::string(reinterpret_cast<const char*>(header), sizeof(header));
}

void PkwareEncryptor::Encrypt(unsigned char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    unsigned char plain = data[i];
    // The key-stream byte comes from the keys before they absorb this plaintext byte. A reader
    // decrypts in the same order, so swapping the two steps would break decryption.
    data[i] = plain ^ KeyStreamByte();
    UpdateKeys(plain);
  }
}

void PkwareEncryptor::UpdateKeys(unsigned char plain) {
  keys_[0] = Crc32Byte(keys_[0], plain);
  keys_[1] = (keys_[1] + (keys_[0] & 0xff)) * 134775813u + 1;
  keys_[2] = Crc32Byte(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
}

unsigned char PkwareEncryptor::KeyStreamByte() const {
  uint32_t t = (keys_[2] | 2) & 0xffff;
  return static_cast<unsigned char>((t * (t ^ 1)) >> 8);
}

}  // namespace dzip
