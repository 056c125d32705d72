// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/Sha256.h"

namespace orvane {

namespace {

void Require(NTSTATUS status, const char* step) {
  if (status < 0)
    throw std::runtime_error(std::string("SHA-256: ") + step + " failed");
}

struct ProviderClose {
  void operator()(void* provider) const { BCryptCloseAlgorithmProvider(provider, 0); }
};
struct HashClose {
  void operator()(void* hash) const { BCryptDestroyHash(hash); }
};
using Provider = std::unique_ptr<void, ProviderClose>;
using Hash = std::unique_ptr<void, HashClose>;

}  // namespace

struct Sha256::State {
  Provider provider;  // outlives the hash made from it
  Hash hash;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  BCRYPT_ALG_HANDLE provider = nullptr;
  Require(BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0), "open");
  state_->provider.reset(provider);
  BCRYPT_HASH_HANDLE hash = nullptr;
  Require(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0), "create");
  state_->hash.reset(hash);
}

Sha256::~Sha256() = default;

void Sha256::Update(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kPiece = std::numeric_limits<ULONG>::max();
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t length = std::min(kPiece, bytes.size() - done);
    Require(BCryptHashData(state_->hash.get(), const_cast<PUCHAR>(bytes.data() + done),
                           static_cast<ULONG>(length), 0),
            "update");
    done += length;
  }
}

Sha256::Digest Sha256::Current() const {
  // Finishing a hash ends it: finish a copy.
  BCRYPT_HASH_HANDLE copy = nullptr;
  Require(BCryptDuplicateHash(state_->hash.get(), &copy, nullptr, 0, 0), "copy");
  const Hash owned(copy);
  Digest digest;
  Require(BCryptFinishHash(copy, digest.data(), static_cast<ULONG>(digest.size()), 0), "final");
  return digest;
}

}  // namespace orvane
