#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "link/Codes.h"
#include "link/Transport.h"

namespace orvane {

// Where the link reports that the programmer could not be opened.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void AddLogLine(const std::string& text) = 0;
};

// The one error of a transfer: raised in one place, for every backend.
// Its text is for the user: what was being done and why it failed, e.g. "reading a ROM block
// failed: the programmer did not answer within 5 s".
class TransferError : public std::runtime_error {
 public:
  TransferError(std::uint8_t code, bool payload, const TransferResult& result);
  std::uint8_t code() const { return code_; }
  TransferStatus status() const { return status_; }

 private:
  std::uint8_t code_;
  TransferStatus status_;
};

// What a command code does, in a user's words ("reading a ROM block").
std::string CommandAction(std::uint8_t code);

// The programmer link: its state lives for the whole run and serves one command at a time.
class ProgrammerLink {
 public:
  explicit ProgrammerLink(std::unique_ptr<Transport> transport);

  // Opens both channels anew. On failure logs "Orvane is not found!", the platform's reason
  // when it gave one, and an empty line.
  bool OpenProgrammer(LogSink& log);
  // Why the last OpenProgrammer failed, as it logged it; empty after a success or when the
  // programmer simply was not there.
  const std::string& open_failure_reason() const { return open_failure_reason_; }

  // Each sends the code byte, then moves the payload; a transfer that fails, moves fewer bytes
  // than asked, or passes the time limit raises TransferError. What a receive returns is the
  // link's own buffer: valid until the next transfer.
  void SendBlock(std::uint8_t code, std::span<const std::uint8_t, BlockSize> data);
  std::span<const std::uint8_t, BlockSize> ReceiveBlock(std::uint8_t code);
  void SendPacket(std::uint8_t code, std::span<const std::uint8_t, PacketSize> data);
  std::span<const std::uint8_t, PacketSize> ReceivePacket(std::uint8_t code);
  void SetAddress(std::uint32_t address);

  Transport& transport() { return *transport_; }

 private:
  void SendCode(std::uint8_t code, bool receiving);
  void Send(std::uint8_t code, std::span<const std::uint8_t> data);
  void Receive(std::uint8_t code, std::span<std::uint8_t> data);

  std::unique_ptr<Transport> transport_;
  std::string open_failure_reason_;
  std::uint8_t command_byte_ = 0;
  std::array<std::uint8_t, BlockSize> block_buffer_{};
  std::array<std::uint8_t, PacketSize> packet_buffer_{};
  std::array<std::uint8_t, PacketSize> reply_buffer_{};
};

}  // namespace orvane
