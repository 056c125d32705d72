#include "link/ProgrammerLink.h"

#include <algorithm>

namespace orvane {

namespace {

std::string Describe(const std::string& step, const TransferResult& result, std::size_t length) {
  std::string text = step + " failed: ";
  if (result.status == TransferStatus::Ok) {
    text += "short transfer";  // the platform said ok but moved less
  } else {
    text += TransferStatusText(result.status);
  }
  if (!result.detail.empty())
    text += " (" + result.detail + ")";
  text +=
      ", " + std::to_string(result.transferred) + " of " + std::to_string(length) + " bytes moved";
  return text;
}

}  // namespace

TransferError::TransferError(std::uint8_t code, const std::string& step,
                             const TransferResult& result, std::size_t length)
    : std::runtime_error(Describe(step, result, length)), code_(code), status_(result.status) {}

const char* CommandName(std::uint8_t code) {
  switch (code) {
    case cmdSetAddress:
      return "cmdSetAddress";
    case cmdReadRom:
      return "cmdReadRom";
    case cmdReadSram:
      return "cmdReadSram";
    case cmdWriteRom:
      return "cmdWriteRom";
    case cmdWriteSram:
      return "cmdWriteSram";
    case cmdEraseRom:
      return "cmdEraseRom";
    case cmdEraseSram:
      return "cmdEraseSram";
    case cmdEchoLoad:
      return "cmdEchoLoad";
    case cmdEchoRead:
      return "cmdEchoRead";
    default:
      return "unknown command";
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

void ProgrammerLink::SendCode(std::uint8_t code) {
  CommandByte = code;
  const std::span<const std::uint8_t> byte(&CommandByte, 1);
  const TransferResult result = transport_->Write(byte);
  if (result.status != TransferStatus::Ok || result.transferred != 1) {
    throw TransferError(code, std::string("sending ") + CommandName(code), result, 1);
  }
}

void ProgrammerLink::Send(std::uint8_t code, std::span<const std::uint8_t> data) {
  SendCode(code);
  const TransferResult result = transport_->Write(data);
  if (result.status != TransferStatus::Ok || result.transferred != data.size()) {
    throw TransferError(code, std::string("writing the data of ") + CommandName(code), result,
                        data.size());
  }
}

void ProgrammerLink::Receive(std::uint8_t code, std::span<std::uint8_t> data) {
  SendCode(code);
  const TransferResult result = transport_->Read(data);
  if (result.status != TransferStatus::Ok || result.transferred != data.size()) {
    throw TransferError(code, std::string("reading the answer to ") + CommandName(code), result,
                        data.size());
  }
}

void ProgrammerLink::SendBlock(std::uint8_t code, std::span<const std::uint8_t, BlockSize> data) {
  Send(code, data);
}

void ProgrammerLink::ReceiveBlock(std::uint8_t code, std::span<std::uint8_t, BlockSize> data) {
  Receive(code, data);
}

void ProgrammerLink::SendPacket(std::uint8_t code, std::span<const std::uint8_t, PacketSize> data) {
  Send(code, data);
}

void ProgrammerLink::ReceivePacket(std::uint8_t code, std::span<std::uint8_t, PacketSize> data) {
  Receive(code, data);
}

void ProgrammerLink::SetAddress(std::uint32_t address) {
  PacketBuffer.fill(0);
  for (std::size_t i = 0; i < 4; ++i) {
    PacketBuffer[i] = static_cast<std::uint8_t>(address >> (8 * i));
  }
  SendPacket(cmdSetAddress, PacketBuffer);
}

}  // namespace orvane
