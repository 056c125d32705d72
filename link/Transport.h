#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// How long a system may take to notice that a device was removed (its hub's next poll, the
// disconnect) after a transfer in flight has failed for it.
inline constexpr std::chrono::milliseconds RemovalNoticeTime{1000};

// A failed transfer, told as the programmer gone when it is: a transfer in flight when the device
// goes fails as the controller saw it (an I/O error, a stall, a timeout) before the system knows
// the device is gone. For a Failed or Timeout result, `listed` (a fresh look at the present
// devices) is asked whether the programmer is still there, for up to `notice` (once only after
// a timeout, which had the whole time limit); gone, the result is NoDevice.
TransferResult CheckedForRemoval(TransferResult result, const std::function<bool()>& listed,
                                 std::chrono::milliseconds notice = RemovalNoticeTime);

// Why a transfer failed, in a user's words.
std::string TransferStatusText(TransferStatus status);

}  // namespace orvane
