/*
 * Passes blocks through a ring of slots from the caller's thread to a worker. Put fills slots, Run
 * hands them to `keep_` in order, and Finish lets Run drain the ring before joining it. One mutex
 * guards the counters and the outcome.
 */
#include "commands/BlockSink.h"

#include <algorithm>
#include <exception>

namespace orvane {

BlockSink::BlockSink(Keep keep, std::size_t slots)
    : keep_(std::move(keep)), slots_(std::max<std::size_t>(slots, 1)), thread_([this] { Run(); }) {}

BlockSink::~BlockSink() {
  Finish();
}

std::optional<std::string> BlockSink::Put(std::span<const std::uint8_t, BlockSize> block) {
  std::unique_lock lock(mutex_);
  // With 16 slots, 18 blocks put and 2 taken, the ring is full and Put waits.
  changed_.wait(lock, [&] { return put_ - taken_ < slots_.size() || outcome_.failure; });
  if (outcome_.failure)
    return outcome_.failure;
  // The slot is free: the thread reads only the slots of blocks put and not yet taken.
  std::copy(block.begin(), block.end(), slots_[put_ % slots_.size()].begin());
  ++put_;
  lock.unlock();
  changed_.notify_all();
  return std::nullopt;
}

BlockSink::Outcome BlockSink::Finish() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  // The destructor calls this again after an explicit Finish, and then finds nothing to join.
  if (thread_.joinable())
    thread_.join();
  return outcome_;
}

void BlockSink::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return taken_ < put_ || finishing_; });
    if (taken_ == put_)
      return;
    const bool keeping = !outcome_.failure;
    const auto& slot = slots_[taken_ % slots_.size()];
    // Unlocked, so Put can fill other slots during a slow `keep_`; this one is not reused until
    // `taken_` passes it.
    lock.unlock();
    std::optional<std::string> failure;
    if (keeping) {
      try {
        failure = keep_(std::span<const std::uint8_t, BlockSize>(slot));
      } catch (const std::exception& error) {
        failure = error.what();
      }
    }
    lock.lock();
    if (failure)
      outcome_.failure = std::move(failure);
    else if (keeping)
      ++outcome_.kept;
    ++taken_;
    changed_.notify_all();
  }
}

}  // namespace orvane
