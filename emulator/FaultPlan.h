#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// One kind of fault as the command line names it, and what it does.
struct FaultKind {
  const char* form;     // "flip@N", "erase-stuck"
  const char* meaning;  // a few words for the help
};

// Faults the emulated programmer can be told to show, counted over one run.
// Block transfers are the 2048-byte payloads, read or written, counted from the first of the run
// (a dump's title read included). Each fault may be given more than once: the indexed ones then
// hit every block they name, and of two thresholds the first reached applies.
struct FaultPlan {
  std::optional<std::size_t> unplug_after;   // unplug@N: gone after N block transfers
  std::optional<std::size_t> timeout_after;  // timeout@N: silent after N block transfers
  std::set<std::size_t> short_reads_at;      // short-read@N: the (N+1)th block read is short
  std::set<std::size_t> flips_at;            // flip@N: one bit flipped in the (N+1)th block read
  bool echo_corrupt = false;                 // one byte of every echo answer changed
  bool erase_stuck = false;                  // a ROM erase never finishes
  bool one_channel = false;                  // only the read channel opens
  std::set<std::size_t> timeouts_once_at;    // timeout-once@N: block transfer N+1 times out
  // replug@N:T: gone after N block transfers, back T seconds later on the emulator's clock.
  struct Replug {
    std::size_t after = 0;
    std::chrono::seconds back{0};
  };
  std::vector<Replug> replugs;
  std::optional<std::size_t> write_lie_from;  // write-lie@N: block writes from N on program nothing
  std::map<std::size_t, std::size_t> partial_writes;  // partial-write@N:K: K bytes of block N
  std::set<std::uint32_t> loose_at;  // loose@ADDR: a bit of this ROM byte reads at random

  // Adds one fault in the command line's form; false when `spec` is not one.
  bool Add(std::string_view spec);
  // Every kind, in the order the help lists them.
  static std::span<const FaultKind> Kinds();
  // The forms in one line: "unplug@N, timeout@N, ...".
  static std::string Syntax();

 private:
  bool AddReplug(std::string_view counts);  // "N:T"
};

// Applies a plan to a stream of transfers; shared by every way the emulator is reached.
class FaultState {
 public:
  explicit FaultState(FaultPlan plan) : plan_(std::move(plan)) {}
  const FaultPlan& plan() const { return plan_; }

  bool unplugged() const { return Reached(plan_.unplug_after); }
  bool silent() const { return Reached(plan_.timeout_after); }

  // Call after a block transfer has moved. For a block read, `data` is what goes back to the
  // host; returns how many of its bytes are delivered (fewer for a short read).
  std::size_t AfterBlockRead(std::span<std::uint8_t> data);
  // Call before a block write reaches the chip: how many of its bytes the chip keeps, when
  // not all of them. Counts the transfer.
  std::optional<std::size_t> BeforeBlockWrite();
  // Whether the block transfer about to move times out (once: its retry is the next transfer).
  bool times_out_once() const { return plan_.timeouts_once_at.contains(blocks_); }
  // A replug whose count of transfers has just been reached: how long the programmer is away.
  // Each one is given once.
  std::optional<std::chrono::seconds> TakeReplug();

 private:
  bool Reached(const std::optional<std::size_t>& limit) const { return limit && blocks_ >= *limit; }

  FaultPlan plan_;
  std::size_t blocks_ = 0;
  std::size_t block_reads_ = 0;
  std::size_t replugs_taken_ = 0;
};

}  // namespace orvane
