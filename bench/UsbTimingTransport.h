#pragma once

#include <chrono>
#include <memory>

#include "link/Transport.h"

namespace orvane::bench {

// Full-speed USB timing around any transport, on the real clock: a transfer takes whole 1 ms
// frames, at least one, and a frame carries at most 19 packets of 64 bytes. The inner
// transport's own work overlaps the modelled time, as the device works while the bus moves;
// only what the host does between transfers adds to it.
//
// Queued exchanges (StartQueue) follow one more rule: the host has the next transfers waiting
// on the bus, so a transfer that finds the bus busy follows the one before in its last frame,
// as far as that frame has room, rather than in a frame of its own. An answer leaves one packet
// slot after its command: the programmer's first IN token is NAKed while it takes the command
// and fills its first packet. A queued block is then 1 + 1 + 32 packet slots, 34 of 19 a frame,
// against three whole frames one at a time.
class UsbTimingTransport final : public Transport {
 public:
  using Duration = std::chrono::steady_clock::duration;
  static constexpr std::size_t PacketBytes = 64;
  static constexpr std::size_t PacketsPerFrame = 19;
  static constexpr std::chrono::milliseconds Frame{1};
  // The packet slots a queued answer waits after its command.
  static constexpr std::size_t AnswerTurnaroundPackets = 1;

  explicit UsbTimingTransport(std::unique_ptr<Transport> inner) : inner_(std::move(inner)) {}

  // The time the bus needs for one transfer of `bytes`.
  static Duration TransferTime(std::size_t bytes);

  OpenResult Open() override { return inner_->Open(); }
  TransferResult Write(std::span<const std::uint8_t> bytes) override;
  TransferResult Read(std::span<std::uint8_t> bytes) override;
  std::unique_ptr<TransferQueue> StartQueue(std::size_t depth) override;

  // The sum of the modelled transfer times so far.
  Duration modelled() const { return modelled_; }

 private:
  // Counts a transfer of `bytes` begun at `start` and holds the caller until the bus is done.
  void Occupy(std::chrono::steady_clock::time_point start, std::size_t bytes);

  class TimedQueue;
  using TimePoint = std::chrono::steady_clock::time_point;
  // Books a transfer of `bytes` on the bus, behind what it holds; returns when it ends. Behind
  // a busy bus it starts `turnaround` packet slots after the transfer before.
  TimePoint Book(std::size_t bytes, std::size_t turnaround);

  std::unique_ptr<Transport> inner_;
  Duration modelled_{0};
  TimePoint bus_free_{};           // when the booked transfers end
  std::size_t spare_packets_ = 0;  // packets left in the frame that ends at bus_free_
};

}  // namespace orvane::bench
