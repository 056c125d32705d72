#include "link/ProgrammerLink.h"

#include <algorithm>

namespace orvane {

namespace {

std::string Reason(const TransferResult& result, bool receiving) {
  std::string text;
  if (result.status == TransferStatus::Ok) {
    // The platform said ok but moved less.
    text =
        receiving ? "the programmer's answer was cut short" : "the programmer took only part of it";
  } else {
    text = TransferStatusText(result.status);
  }
  if (!result.detail.empty())
    text += " (" + result.detail + ")";
  return text;
}

}  // namespace

TransferError::TransferError(std::uint8_t code, bool receiving, const TransferResult& result)
    : std::runtime_error(CommandAction(code) + " failed: " + Reason(result, receiving)),
      code_(code),
      status_(result.status) {}

std::string CommandAction(std::uint8_t code) {
  switch (code) {
    case cmdSetAddress:
      return "setting the address";
    case cmdReadRom:
      return "reading a ROM block";
    case cmdReadSram:
      return "reading an SRAM block";
    case cmdWriteRom:
      return "writing a ROM block";
    case cmdWriteSram:
      return "writing an SRAM block";
    case cmdEraseRom:
      return "starting the ROM erase";
    case cmdEraseSram:
      return "starting the SRAM erase";
    case cmdEchoLoad:
      return "sending the test pattern";
    case cmdEchoRead:
      return "reading the test pattern back";
    default:
      return "sending command " + std::to_string(code);
  }
}

ProgrammerLink::ProgrammerLink(std::unique_ptr<Transport> transport)
    : transport_(std::move(transport)) {}

bool ProgrammerLink::OpenProgrammer(LogSink& log) {
  OpenResult result = transport_->Open();
  open_failure_reason_ = result.ok() ? std::string() : std::move(result.reason);
  if (result.ok())
    return true;
  log.AddLogLine("Orvane is not found!");
  if (!open_failure_reason_.empty())
    log.AddLogLine(open_failure_reason_);
  log.AddLogLine("");
  return false;
}

void ProgrammerLink::SendCode(std::uint8_t code, bool receiving) {
  command_byte_ = code;
  const std::span<const std::uint8_t> byte(&command_byte_, 1);
  const TransferResult result = transport_->Write(byte);
  if (result.status != TransferStatus::Ok || result.transferred != 1)
    throw TransferError(code, receiving, result);
}

void ProgrammerLink::Send(std::uint8_t code, std::span<const std::uint8_t> data) {
  SendCode(code, false);
  const TransferResult result = transport_->Write(data);
  if (result.status != TransferStatus::Ok || result.transferred != data.size())
    throw TransferError(code, false, result);
}

void ProgrammerLink::Receive(std::uint8_t code, std::span<std::uint8_t> data) {
  SendCode(code, true);
  const TransferResult result = transport_->Read(data);
  if (result.status != TransferStatus::Ok || result.transferred != data.size())
    throw TransferError(code, true, result);
}

void ProgrammerLink::SendBlock(std::uint8_t code, std::span<const std::uint8_t, BlockSize> data) {
  Send(code, data);
}

std::span<const std::uint8_t, BlockSize> ProgrammerLink::ReceiveBlock(std::uint8_t code) {
  Receive(code, block_buffer_);
  return block_buffer_;
}

void ProgrammerLink::SendPacket(std::uint8_t code, std::span<const std::uint8_t, PacketSize> data) {
  Send(code, data);
}

std::span<const std::uint8_t, PacketSize> ProgrammerLink::ReceivePacket(std::uint8_t code) {
  Receive(code, reply_buffer_);
  return reply_buffer_;
}

void ProgrammerLink::SetAddress(std::uint32_t address) {
  packet_buffer_.fill(0);
  for (std::size_t i = 0; i < 4; ++i) {
    packet_buffer_[i] = static_cast<std::uint8_t>(address >> (8 * i));
  }
  SendPacket(cmdSetAddress, packet_buffer_);
}

}  // namespace orvane
