#pragma once

#include <functional>
#include <optional>

#include "emulator/EmulatorTransport.h"

namespace orvane::testing {

// The emulated programmer with hooks where a test needs a behaviour no fault plan gives.
class HookedTransport : public Transport {
 public:
  HookedTransport(std::shared_ptr<Cartridge> cartridge, Clock& clock, FaultPlan faults = {})
      : inner(std::move(cartridge), clock, std::move(faults)) {}

  OpenResult Open() override {
    ++opens;
    if (on_open) {
      if (auto result = on_open(opens))
        return *result;
    }
    return inner.Open();
  }
  TransferResult Write(std::span<const std::uint8_t> bytes) override { return inner.Write(bytes); }
  TransferResult Read(std::span<std::uint8_t> bytes) override {
    const TransferResult result = inner.Read(bytes);
    if (bytes.size() == BlockSize && on_block_read)
      on_block_read(bytes, ++block_reads);
    return result;
  }

  // Replaces the result of the n-th Open (1-based) when it returns one.
  std::function<std::optional<OpenResult>(int n)> on_open;
  // Sees (and may change) the n-th block read (1-based) after the model has answered it.
  std::function<void(std::span<std::uint8_t>, int n)> on_block_read;

  EmulatorTransport inner;
  int opens = 0;
  int block_reads = 0;
};

}  // namespace orvane::testing
