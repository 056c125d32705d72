#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "link/Codes.h"
#include "link/Transport.h"

namespace orvane {

// Block reads of one code kept submitted ahead and handed back in submission order, which is
// address order. Whatever fails, the queue is drained before the error is raised: once a
// failure is out, nothing submitted is left pending.
class QueuedReads {
 public:
  // A transport without a queue: one exchange at a time, each made at Reap, as ReceiveBlock.
  // Depth 1 on a queue keeps one exchange on its way while the block before is used.
  QueuedReads(Transport& transport, std::uint8_t code, std::size_t depth);
  ~QueuedReads();
  QueuedReads(const QueuedReads&) = delete;
  QueuedReads& operator=(const QueuedReads&) = delete;

  std::size_t depth() const { return depth_; }
  std::size_t pending() const { return queue_->pending(); }
  bool full() const { return pending() >= depth_; }

  // Submits the next block's read; only while not full.
  void Submit();
  // The oldest pending block, valid until the next Reap. A failed or short exchange raises
  // TransferError as ReceiveBlock does, after the queue is drained.
  std::span<const std::uint8_t, BlockSize> Reap();
  // Cancels and reaps every pending read: after a failed exchange, when the programmer is in
  // doubt anyway.
  void Drain() { queue_->Drain(); }
  // Lets every pending read end and drops its block: the programmer is left with no answer
  // unread, which a cancel would leave for the next command to take as its own.
  void Settle();

 private:
  std::uint8_t code_;
  std::size_t depth_;
  std::unique_ptr<TransferQueue> queue_;
  // One slot more than the depth: the block last reaped stays whole while the next is submitted.
  std::vector<std::array<std::uint8_t, BlockSize>> slots_;
  std::size_t next_submit_ = 0;
  std::size_t next_reap_ = 0;
};

}  // namespace orvane
