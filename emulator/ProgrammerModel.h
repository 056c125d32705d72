#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "emulator/Cartridge.h"
#include "link/Codes.h"
#include "platform/Clock.h"

namespace orvane {

// What reached the chip, counted as it arrived: a test tells "nothing was written" from
// "written, then lost" with these, whatever the memories show afterwards.
struct ChipCounters {
  std::size_t rom_blocks_programmed = 0;  // cmdWriteRom blocks, also those the busy flash ignored
  std::size_t rom_erases_started = 0;     // cmdEraseRom received, also during an erase
  std::size_t sram_blocks_written = 0;    // cmdWriteSram blocks
  std::size_t sram_clears = 0;            // cmdEraseSram received
  bool operator==(const ChipCounters&) const = default;
};

// A model of the programmer's firmware: it takes the bytes of the write channel as a stream of
// commands and queues the answers for the read channel. Real state, not canned replies.
class ProgrammerModel {
 public:
  static constexpr std::chrono::milliseconds DefaultEraseTime{50000};

  ProgrammerModel(Cartridge& cartridge, const Clock& clock,
                  std::chrono::milliseconds erase_time = DefaultEraseTime);

  // Bytes written by the host. Throws std::runtime_error when the cartridge's folder cannot
  // keep a change (see Cartridge).
  void Receive(std::span<const std::uint8_t> bytes);
  // Copies up to out.size() answer bytes; returns how many were waiting.
  std::size_t Transmit(std::span<std::uint8_t> out);
  std::size_t pending() const { return answer_.size(); }
  // Payload bytes the command received last still waits for; none between commands.
  std::size_t awaited() const { return code_ ? PayloadLength(*code_) - payload_.size() : 0; }

  // Whether the flash is busy erasing, as the clock stands; changes nothing.
  bool erasing() const;
  // Brings the cartridge up to the clock: an erase whose time is over leaves the ROM erased.
  // Receive does it first; time moves nowhere else.
  void Settle();

  // A programmer plugged in again: no command half received, no answer waiting, address 0.
  // The cartridge is as it was.
  void PowerUp();

  std::uint32_t address() const { return address_; }
  Cartridge& cartridge() { return cartridge_; }
  const ChipCounters& counters() const { return counters_; }
  void ResetCounters() { counters_ = {}; }
  // The ROM and SRAM blocks read since the start: what a read costs on the wire.
  std::size_t blocks_read() const { return blocks_read_; }

  // Fault hooks: a changed echo answer, an erase that never ends.
  bool corrupt_echo = false;
  bool erase_never_ends = false;
  // A write that lies: the next block write keeps only this many of its bytes (0: none).
  std::optional<std::size_t> next_write_keeps;
  // ROM bytes with a loose contact: one bit of each reads back at random.
  std::set<std::uint32_t> loose_rom_bytes;

 private:
  static std::size_t PayloadLength(std::uint8_t code);
  // The part of a block write's payload that reaches the cells.
  std::span<const std::uint8_t> Kept(std::span<const std::uint8_t> payload);
  void Execute(std::uint8_t code, std::span<const std::uint8_t> payload);
  void Answer(std::span<const std::uint8_t> bytes);
  // The clock's calendar time, to the millisecond: an erase's start outlives this process.
  std::chrono::milliseconds CalendarNow() const;
  // When the running erase ends; none for a record that cannot be this flash's (see .cpp).
  std::optional<std::chrono::milliseconds> EraseEnd() const;
  // Gives the loose bits of the block read at `start` values of their own.
  void ShakeLooseBytes(std::uint32_t start, std::span<std::uint8_t> block);

  Cartridge& cartridge_;
  const Clock& clock_;
  std::chrono::milliseconds erase_time_;
  std::chrono::milliseconds calendar_at_start_;
  std::chrono::milliseconds clock_at_start_;
  ChipCounters counters_;
  std::size_t blocks_read_ = 0;
  std::uint64_t loose_state_ = 0x4F52564E4C4F4F53;  // the same every run: tests repeat
  std::uint32_t address_ = 0;
  std::array<std::uint8_t, PacketSize> echo_{};
  std::optional<std::uint8_t> code_;   // command waiting for its payload
  std::vector<std::uint8_t> payload_;  // payload gathered so far
  std::deque<std::uint8_t> answer_;    // bytes waiting on the read channel
};

}  // namespace orvane
