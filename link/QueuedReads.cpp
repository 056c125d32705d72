#include "link/QueuedReads.h"

#include <algorithm>

#include "link/ProgrammerLink.h"

namespace orvane {

namespace {

std::unique_ptr<TransferQueue> QueueOn(Transport& transport, std::size_t depth) {
  if (auto queue = transport.StartQueue(depth))
    return queue;
  return MakeSequentialQueue(transport);
}

}  // namespace

QueuedReads::QueuedReads(Transport& transport, std::uint8_t code, std::size_t depth)
    : code_(code),
      depth_(std::clamp<std::size_t>(depth, 1, MaxQueueDepth)),
      queue_(QueueOn(transport, depth_)),
      slots_(depth_ + 1) {}

QueuedReads::~QueuedReads() {
  queue_->Drain();
}

void QueuedReads::Submit() {
  queue_->Submit(std::span(&code_, 1), slots_[next_submit_]);
  next_submit_ = (next_submit_ + 1) % slots_.size();
}

void QueuedReads::Settle() {
  while (pending() > 0) {
    try {
      Reap();
    } catch (const TransferError&) {
      // The failure belongs to no block the caller wants; the next answer is taken all the same.
    }
  }
}

std::span<const std::uint8_t, BlockSize> QueuedReads::Reap() {
  const ExchangeResult result = queue_->Reap();
  const auto& block = slots_[next_reap_];
  next_reap_ = (next_reap_ + 1) % slots_.size();
  const bool sent = result.command.status == TransferStatus::Ok && result.command.transferred == 1;
  const TransferResult& failed = sent ? result.answer : result.command;
  // The exchanges behind it stay pending: the caller settles them (their answers must not be
  // left for later reads to take as their own) or drains them.
  if (!sent || failed.status != TransferStatus::Ok || failed.transferred != BlockSize)
    throw TransferError(code_, true, failed);
  return block;
}

}  // namespace orvane
