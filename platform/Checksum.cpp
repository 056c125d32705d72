#include "platform/Checksum.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace orvane {

namespace {

std::string Hex(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// libcrypto fails only when out of memory or misbuilt; either leaves nothing sensible to sum.
void Require(int ok, const char* step) {
  if (ok != 1)
    throw std::runtime_error(std::string("SHA-256: ") + step + " failed");
}

}  // namespace

struct Checksum::Sha256State {
  DigestContext context{EVP_MD_CTX_new()};
};

Checksum::Checksum()
    : crc_(static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0))),
      sha_(std::make_unique<Sha256State>()) {
  if (!sha_->context)
    throw std::bad_alloc();
  Require(EVP_DigestInit_ex(sha_->context.get(), EVP_sha256(), nullptr), "init");
}

Checksum::~Checksum() = default;

void Checksum::Update(std::span<const std::uint8_t> bytes) {
  // zlib takes a 32-bit length: feed anything larger in pieces.
  constexpr std::size_t kPiece = std::numeric_limits<uInt>::max();
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t length = std::min(kPiece, bytes.size() - done);
    crc_ = static_cast<std::uint32_t>(crc32(crc_, bytes.data() + done, static_cast<uInt>(length)));
    done += length;
  }
  Require(EVP_DigestUpdate(sha_->context.get(), bytes.data(), bytes.size()), "update");
  bytes_ += static_cast<std::int64_t>(bytes.size());
}

ChecksumValues Checksum::Values() const {
  // Finishing a digest ends its context: finish a copy, so summing can go on.
  DigestContext copy{EVP_MD_CTX_new()};
  if (!copy)
    throw std::bad_alloc();
  Require(EVP_MD_CTX_copy_ex(copy.get(), sha_->context.get()), "copy");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  Require(EVP_DigestFinal_ex(copy.get(), digest, &length), "final");

  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(crc_));
  return {crc, Hex({digest, length}), bytes_};
}

}  // namespace orvane
