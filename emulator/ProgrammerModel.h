#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "emulator/Cartridge.h"
#include "link/Codes.h"
#include "platform/Clock.h"

namespace orvane {

// A model of the programmer's firmware: it takes the bytes of the write channel as a stream of
// commands and queues the answers for the read channel. Real state, not canned replies.
class ProgrammerModel {
 public:
  static constexpr std::chrono::milliseconds DefaultEraseTime{50000};

  ProgrammerModel(Cartridge& cartridge, const Clock& clock,
                  std::chrono::milliseconds erase_time = DefaultEraseTime);

  // Bytes written by the host.
  void Receive(std::span<const std::uint8_t> bytes);
  // Copies up to out.size() answer bytes; returns how many were waiting.
  std::size_t Transmit(std::span<std::uint8_t> out);
  std::size_t pending() const { return answer_.size(); }

  bool erasing();
  std::uint32_t address() const { return address_; }
  Cartridge& cartridge() { return cartridge_; }

  // Fault hooks: a changed echo answer, an erase that never ends.
  bool corrupt_echo = false;
  bool erase_never_ends = false;

 private:
  static std::size_t PayloadLength(std::uint8_t code);
  void Execute(std::uint8_t code, std::span<const std::uint8_t> payload);
  void Answer(std::span<const std::uint8_t> bytes);

  Cartridge& cartridge_;
  const Clock& clock_;
  std::chrono::milliseconds erase_time_;
  std::optional<std::chrono::milliseconds> erase_ends_;
  std::uint32_t address_ = 0;
  std::array<std::uint8_t, PacketSize> echo_{};
  std::optional<std::uint8_t> code_;   // command waiting for its payload
  std::vector<std::uint8_t> payload_;  // payload gathered so far
  std::deque<std::uint8_t> answer_;    // bytes waiting on the read channel
};

}  // namespace orvane
