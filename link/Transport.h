#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// The two transfers of one exchange, as each ended.
struct ExchangeResult {
  TransferResult command;  // the bytes written
  TransferResult answer;   // the bytes read back; not tried when the command failed
};

// Exchanges put on the wire ahead of their answers: each one write (the command), then one read
// (its answer). Each channel keeps the order of submission, so the wire carries exactly what the
// exchanges would carry one after another; only the host stops waiting between them.
class TransferQueue {
 public:
  // Drains what is still pending.
  virtual ~TransferQueue() = default;
  // Submits one exchange behind the pending ones. Both spans stay the caller's and must live
  // until the exchange is reaped or drained. A refusal of the platform comes back from Reap.
  virtual void Submit(std::span<const std::uint8_t> command, std::span<std::uint8_t> answer) = 0;
  // Waits for the oldest pending exchange and hands back how it ended; only while pending() > 0.
  virtual ExchangeResult Reap() = 0;
  // Cancels every pending exchange and waits until the platform has given each one back.
  virtual void Drain() = 0;
  virtual std::size_t pending() const = 0;
};

// Exchanges one queue may hold: past a few, the next command is already waiting on the wire.
inline constexpr std::size_t MaxQueueDepth = 8;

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
  // A queue of up to `depth` exchanges on the open channels, or null when the platform has
  // none (the link then goes one exchange at a time). Lives no longer than the next Open.
  virtual std::unique_ptr<TransferQueue> StartQueue(std::size_t depth) {
    static_cast<void>(depth);
    return nullptr;
  }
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
// `queue` with CheckedForRemoval applied to every failed transfer it reaps: a transfer that
// fails in flight as the device goes reads as gone, as it does through the blocking calls.
std::unique_ptr<TransferQueue> WithRemovalCheck(
    std::unique_ptr<TransferQueue> queue, std::function<bool()> listed,
    std::chrono::milliseconds notice = RemovalNoticeTime);
// One exchange at a time, each done when reaped: for transports without a queue of their own,
// and where the order of today's waits is wanted. Drain drops what was not reaped unsent.
std::unique_ptr<TransferQueue> MakeSequentialQueue(Transport& transport);
// Each command written at once, its answer read when reaped: the order a device sees from a
// real queue, for transports that move at once (the in-process programmer). Drain leaves the
// answers of commands already written unread, as a cancel on the wire does.
std::unique_ptr<TransferQueue> MakeWriteAheadQueue(Transport& transport);

// Why a transfer failed, in a user's words.
std::string TransferStatusText(TransferStatus status);

}  // namespace orvane
