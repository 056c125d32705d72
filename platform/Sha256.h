#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace orvane {

// SHA-256 from the system's library: libcrypto, or on Windows its own (CNG). Used through
// Checksum.
class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::span<const std::uint8_t> bytes);
  // The digest of everything fed so far; feeding may go on after.
  Digest Current() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvane
