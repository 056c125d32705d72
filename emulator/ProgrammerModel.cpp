#include "emulator/ProgrammerModel.h"

#include <algorithm>

namespace orvane {

ProgrammerModel::ProgrammerModel(Cartridge& cartridge, const Clock& clock,
                                 std::chrono::milliseconds erase_time)
    : cartridge_(cartridge), clock_(clock), erase_time_(erase_time) {}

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

bool ProgrammerModel::erasing() {
  if (erase_ends_ && !erase_never_ends && clock_.Now() >= *erase_ends_) {
    erase_ends_.reset();
    cartridge_.EraseRom();
  }
  return erase_ends_.has_value();
}

void ProgrammerModel::Receive(std::span<const std::uint8_t> bytes) {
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

void ProgrammerModel::Answer(std::span<const std::uint8_t> bytes) {
  answer_.insert(answer_.end(), bytes.begin(), bytes.end());
}

std::size_t ProgrammerModel::Transmit(std::span<std::uint8_t> out) {
  const std::size_t count = std::min(out.size(), answer_.size());
  std::copy_n(answer_.begin(), count, out.begin());
  answer_.erase(answer_.begin(), answer_.begin() + static_cast<std::ptrdiff_t>(count));
  return count;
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
      }
      address_ += BlockSize;
      Answer(block);
      break;
    case cmdReadSram:
      cartridge_.ReadSram(address_, block);
      address_ += BlockSize;
      Answer(block);
      break;
    case cmdWriteRom:
      if (!erasing())
        cartridge_.ProgramRom(address_, payload);  // busy flash ignores writes
      address_ += BlockSize;
      break;
    case cmdWriteSram:
      cartridge_.WriteSram(address_, payload);
      address_ += BlockSize;
      break;
    case cmdEraseRom:
      if (!erasing())
        erase_ends_ = clock_.Now() + erase_time_;
      break;
    case cmdEraseSram:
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
