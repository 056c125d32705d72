#include <gtest/gtest.h>

#include <string_view>

#include "platform/Checksum.h"

namespace orvane {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The CRC-32 of zip and PNG, bit by bit from its definition: reflected, polynomial 0xEDB88320.
std::uint32_t ReferenceCrc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(ChecksumTest, PublishedVectors) {
  struct Case {
    std::string_view text;
    const char* crc32;
    const char* sha256;
  };
  const Case cases[] = {
      {"", "00000000", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "352441c2", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"123456789", "cbf43926", "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
  };
  for (const auto& c : cases) {
    Checksum sum;
    sum.Update(Bytes(c.text));
    const ChecksumValues values = sum.Values();
    EXPECT_EQ(values.crc32, c.crc32) << c.text;
    EXPECT_EQ(values.sha256, c.sha256) << c.text;
    EXPECT_EQ(values.bytes, static_cast<std::int64_t>(c.text.size()));
  }
}

TEST(ChecksumTest, FedInPiecesAsWhole) {
  // A million "a": the long SHA-256 test vector, fed in blocks of 2048 and an odd tail.
  const std::string million(1000000, 'a');
  Checksum sum;
  std::string_view rest = million;
  // Reading the sums midway must not disturb what follows.
  sum.Update(Bytes(rest.substr(0, 3)));
  EXPECT_EQ(sum.Values().sha256,
            "9834876dcfb05cb167a5c24953eba58c4ac89b1adf57f28f2f9d09af107ee8f0");  // "aaa"
  rest.remove_prefix(3);
  while (!rest.empty()) {
    const std::size_t piece = std::min<std::size_t>(2048, rest.size());
    sum.Update(Bytes(rest.substr(0, piece)));
    rest.remove_prefix(piece);
  }
  const ChecksumValues values = sum.Values();
  EXPECT_EQ(values.sha256, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", ReferenceCrc32(Bytes(million)));
  EXPECT_EQ(values.crc32, crc);
  EXPECT_EQ(values.bytes, 1000000);
}

}  // namespace
}  // namespace orvane
