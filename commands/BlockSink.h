#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "link/Codes.h"

namespace orvane {

// Keeps the blocks of a read on a thread of its own, in the order they were put, so that what
// is done with them (the file and its sums) stays off the transfer path: the next exchange goes
// out while the block before is still being written. The first failure of `keep` ends the
// keeping: the blocks put after it are dropped, and every Put from then on returns it.
class BlockSink {
 public:
  using Keep =
      std::function<std::optional<std::string>(std::span<const std::uint8_t, BlockSize> block)>;

  explicit BlockSink(Keep keep, std::size_t slots = 16);
  ~BlockSink();  // Finish
  BlockSink(const BlockSink&) = delete;
  BlockSink& operator=(const BlockSink&) = delete;

  // Copies the block in, waiting while every slot holds a block not kept yet. Returns the
  // failure of a block put before, once there is one; this block is then not taken.
  std::optional<std::string> Put(std::span<const std::uint8_t, BlockSize> block);

  struct Outcome {
    std::int64_t kept = 0;               // the blocks kept, all before any failure
    std::optional<std::string> failure;  // what `keep` returned for the next one
  };
  // Waits for every block put to be kept or dropped, and ends the thread.
  Outcome Finish();

 private:
  void Run();

  Keep keep_;
  std::vector<std::array<std::uint8_t, BlockSize>> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t put_ = 0;    // blocks put; block i sits in slot i % slots_.size()
  std::size_t taken_ = 0;  // blocks the thread is done with
  bool finishing_ = false;
  Outcome outcome_;
  std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace orvane
