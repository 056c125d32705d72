#include "emulator/ProgrammerModel.h"

#include <algorithm>

namespace orvane {

ProgrammerModel::ProgrammerModel(Cartridge& cartridge, const Clock& clock,
                                 std::chrono::milliseconds erase_time)
    : cartridge_(cartridge),
      clock_(clock),
      erase_time_(erase_time),
      calendar_at_start_(std::chrono::seconds(clock.WallTime())),
      clock_at_start_(clock.Now()) {}

std::chrono::milliseconds ProgrammerModel::CalendarNow() const {
  return calendar_at_start_ + (clock_.Now() - clock_at_start_);
}

std::size_t ProgrammerModel::PayloadLength(std::uint8_t code) {
  switch (code) {
    case cmdSetAddress:
    case cmdEraseRom:
    case cmdEraseSram:
    case cmdEchoLoad:
      return PacketSize;
    case cmdWriteRom:
    case cmdWriteSram:
      return BlockSize;
    default:
      return 0;
  }
}

// A start later than an erase's whole time from now was written by no clock that agrees with
// this one (garbage, a clock far off): the record is ignored and the ROM taken as it is. A start
// a little ahead (a virtual clock that ran ahead of the real one) is a running erase.
std::optional<std::chrono::milliseconds> ProgrammerModel::EraseEnd() const {
  const auto start = cartridge_.erase_started();
  if (!start || *start > CalendarNow() + erase_time_)
    return std::nullopt;
  return *start + erase_time_;
}

bool ProgrammerModel::erasing() const {
  const auto end = EraseEnd();
  return end && (erase_never_ends || CalendarNow() < *end);
}

void ProgrammerModel::Settle() {
  if (!cartridge_.erase_started())
    return;
  if (!EraseEnd()) {
    cartridge_.ForgetErase();
  } else if (!erasing()) {
    cartridge_.EraseRom();
  }
}

namespace {

// SplitMix64: a small generator whose low bits are as random as its high ones.
std::uint64_t NextRandom(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
  return z ^ (z >> 31);
}

}  // namespace

void ProgrammerModel::ShakeLooseBytes(std::uint32_t start, std::span<std::uint8_t> block) {
  // The ROM repeats through the address space: a loose byte shows at each of its mirrors.
  const std::size_t size = cartridge_.rom().size();
  const std::size_t first = start % size;
  for (const std::uint32_t loose : loose_rom_bytes) {
    const std::size_t at = loose % size;
    if (at < first || at - first >= block.size())
      continue;
    // The contact is the same line on every read: one bit chosen by the address.
    const auto bit = static_cast<std::uint8_t>(1u << (at % 8));
    std::uint8_t& byte = block[at - first];
    byte = static_cast<std::uint8_t>((NextRandom(loose_state_) & 1) ? byte | bit : byte & ~bit);
  }
}

void ProgrammerModel::Receive(std::span<const std::uint8_t> bytes) {
  Settle();
  for (const std::uint8_t byte : bytes) {
    if (!code_) {
      if (PayloadLength(byte) == 0) {
        Execute(byte, {});  // a command without payload, or an unknown code (ignored)
      } else {
        code_ = byte;
        payload_.clear();
      }
      continue;
    }
    payload_.push_back(byte);
    if (payload_.size() == PayloadLength(*code_)) {
      const std::uint8_t code = *code_;
      code_.reset();
      Execute(code, payload_);
    }
  }
}

void ProgrammerModel::PowerUp() {
  code_.reset();
  payload_.clear();
  answer_.clear();
  address_ = 0;
}

void ProgrammerModel::Answer(std::span<const std::uint8_t> bytes) {
  answer_.insert(answer_.end(), bytes.begin(), bytes.end());
}

std::size_t ProgrammerModel::Transmit(std::span<std::uint8_t> out) {
  const std::size_t count = std::min(out.size(), answer_.size());
  std::copy_n(answer_.begin(), count, out.begin());
  answer_.erase(answer_.begin(), answer_.begin() + static_cast<std::ptrdiff_t>(count));
  return count;
}

std::span<const std::uint8_t> ProgrammerModel::Kept(std::span<const std::uint8_t> payload) {
  const std::size_t kept = std::min(next_write_keeps.value_or(payload.size()), payload.size());
  next_write_keeps.reset();
  return payload.first(kept);
}

void ProgrammerModel::Execute(std::uint8_t code, std::span<const std::uint8_t> payload) {
  std::array<std::uint8_t, BlockSize> block{};
  switch (code) {
    case cmdSetAddress:
      address_ = static_cast<std::uint32_t>(payload[0]) |
                 static_cast<std::uint32_t>(payload[1]) << 8 |
                 static_cast<std::uint32_t>(payload[2]) << 16 |
                 static_cast<std::uint32_t>(payload[3]) << 24;
      break;
    case cmdReadRom:
      // While erasing, the flash answers with status bits, never with an erased (0xFF) byte.
      if (erasing()) {
        block.fill(0x00);
      } else {
        cartridge_.ReadRom(address_, block);
        ShakeLooseBytes(address_, block);
      }
      ++blocks_read_;
      address_ += BlockSize;
      Answer(block);
      break;
    case cmdReadSram:
      ++blocks_read_;
      cartridge_.ReadSram(address_, block);
      address_ += BlockSize;
      Answer(block);
      break;
    case cmdWriteRom:
      ++counters_.rom_blocks_programmed;
      if (!erasing())
        cartridge_.ProgramRom(address_, Kept(payload));  // busy flash ignores writes
      address_ += BlockSize;
      break;
    case cmdWriteSram:
      ++counters_.sram_blocks_written;
      cartridge_.WriteSram(address_, Kept(payload));
      address_ += BlockSize;
      break;
    case cmdEraseRom:
      ++counters_.rom_erases_started;
      if (!erasing())
        cartridge_.StartErase(CalendarNow());
      break;
    case cmdEraseSram:
      ++counters_.sram_clears;
      cartridge_.ClearSram();
      break;
    case cmdEchoLoad:
      std::copy(payload.begin(), payload.end(), echo_.begin());
      break;
    case cmdEchoRead: {
      auto echo = echo_;
      if (corrupt_echo)
        echo[17] ^= 0x01;
      Answer(echo);
      break;
    }
    default:
      break;  // unknown codes are ignored
  }
}

}  // namespace orvane
