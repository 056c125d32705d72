#include "platform/Checksum.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/Sha256.h"

namespace orvane {

namespace {

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace

Checksum::Checksum()
    : crc_(static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0))), sha_(std::make_unique<Sha256>()) {}

Checksum::~Checksum() = default;

void Checksum::Update(std::span<const std::uint8_t> bytes) {
  // zlib takes a 32-bit length: feed anything larger in pieces.
  constexpr std::size_t kPiece = std::numeric_limits<uInt>::max();
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t length = std::min(kPiece, bytes.size() - done);
    crc_ = static_cast<std::uint32_t>(crc32(crc_, bytes.data() + done, static_cast<uInt>(length)));
    done += length;
  }
  sha_->Update(bytes);
  bytes_ += static_cast<std::int64_t>(bytes.size());
}

ChecksumValues Checksum::Values() const {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(crc_));
  return {crc, Hex(sha_->Current()), bytes_};
}

}  // namespace orvane
