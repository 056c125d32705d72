#pragma once

#include <chrono>
#include <memory>

#include "link/Transport.h"

namespace orvane::bench {

// Full-speed USB timing around any transport, on the real clock: a transfer takes whole 1 ms
// frames, at least one, and a frame carries at most 19 packets of 64 bytes. The inner
// transport's own work overlaps the modelled time, as the device works while the bus moves;
// only what the host does between transfers adds to it.
class UsbTimingTransport final : public Transport {
 public:
  using Duration = std::chrono::steady_clock::duration;
  static constexpr std::size_t PacketBytes = 64;
  static constexpr std::size_t PacketsPerFrame = 19;
  static constexpr std::chrono::milliseconds Frame{1};

  explicit UsbTimingTransport(std::unique_ptr<Transport> inner) : inner_(std::move(inner)) {}

  // The time the bus needs for one transfer of `bytes`.
  static Duration TransferTime(std::size_t bytes);

  OpenResult Open() override { return inner_->Open(); }
  TransferResult Write(std::span<const std::uint8_t> bytes) override;
  TransferResult Read(std::span<std::uint8_t> bytes) override;

  // The sum of the modelled transfer times so far.
  Duration modelled() const { return modelled_; }

 private:
  // Counts a transfer of `bytes` begun at `start` and holds the caller until the bus is done.
  void Occupy(std::chrono::steady_clock::time_point start, std::size_t bytes);

  std::unique_ptr<Transport> inner_;
  Duration modelled_{0};
};

}  // namespace orvane::bench
