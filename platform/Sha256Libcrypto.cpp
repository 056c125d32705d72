#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/Sha256.h"

namespace orvane {

namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, ContextFree>;

DigestContext NewContext() {
  DigestContext context{EVP_MD_CTX_new()};
  if (!context)
    throw std::bad_alloc();
  return context;
}

// libcrypto fails only when out of memory or misbuilt; either leaves nothing sensible to sum.
void Require(int ok, const char* step) {
  if (ok != 1)
    throw std::runtime_error(std::string("SHA-256: ") + step + " failed");
}

}  // namespace

struct Sha256::State {
  DigestContext context = NewContext();
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  Require(EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr), "init");
}

Sha256::~Sha256() = default;

void Sha256::Update(std::span<const std::uint8_t> bytes) {
  Require(EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()), "update");
}

Sha256::Digest Sha256::Current() const {
  // Finishing a digest ends its context: finish a copy.
  DigestContext copy = NewContext();
  Require(EVP_MD_CTX_copy_ex(copy.get(), state_->context.get()), "copy");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  Require(EVP_DigestFinal_ex(copy.get(), digest, &length), "final");
  if (length != Digest().size())
    throw std::runtime_error("SHA-256: unexpected digest length");
  Digest result;
  std::copy_n(digest, result.size(), result.begin());
  return result;
}

}  // namespace orvane
