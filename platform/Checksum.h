#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace orvane {

class Sha256;

// The sums of one run of bytes, as lower-case hexadecimal (the form sha256sum prints).
struct ChecksumValues {
  std::string crc32;   // 8 digits
  std::string sha256;  // 64 digits
  std::int64_t bytes = 0;
};

// CRC32 (zlib's, the one of zip and PNG) and SHA-256 over bytes fed in pieces, so an image is
// summed block by block as it moves and never held whole for it.
class Checksum {
 public:
  Checksum();
  ~Checksum();
  Checksum(const Checksum&) = delete;
  Checksum& operator=(const Checksum&) = delete;

  void Update(std::span<const std::uint8_t> bytes);
  // The sums of everything fed so far; feeding may go on after.
  ChecksumValues Values() const;

 private:
  std::uint32_t crc_;
  std::unique_ptr<Sha256> sha_;
  std::int64_t bytes_ = 0;
};

}  // namespace orvane
