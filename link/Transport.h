#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace orvane {

// Every transfer is bounded: a block program takes milliseconds, and the erase is waited for by
// polling, so nothing legitimate takes longer.
inline constexpr std::chrono::milliseconds TransferTimeLimit{5000};

enum class TransferStatus {
  Ok,
  Timeout,   // nothing moved within the time limit
  NoDevice,  // the programmer is gone (unplugged)
  NotOpen,   // the channel was never opened
  Failed,    // any other error of the platform
};

struct TransferResult {
  TransferStatus status = TransferStatus::Ok;
  std::size_t transferred = 0;  // bytes that moved before the result
  std::string detail;           // the platform's words, when it gave any
};

struct OpenResult {
  bool read_channel = false;
  bool write_channel = false;
  // Why the programmer could not be reached, when the platform can tell (no permission, busy);
  // empty when it simply is not there.
  std::string reason;
  bool ok() const { return read_channel && write_channel; }
};

// The platform's way to reach the programmer's two channels: one only read, one only written.
class Transport {
 public:
  virtual ~Transport() = default;
  // Finds the programmer and opens both channels anew, closing whatever was open first.
  // A channel that opened stays open until the next Open, even when the other failed.
  virtual OpenResult Open() = 0;
  // Block until the whole length has moved, the time limit passes, or the platform fails.
  virtual TransferResult Write(std::span<const std::uint8_t> bytes) = 0;
  virtual TransferResult Read(std::span<std::uint8_t> bytes) = 0;
};

// Why a transfer failed, in a user's words.
std::string TransferStatusText(TransferStatus status);

}  // namespace orvane
