#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "commands/Commands.h"

namespace orvane {

// The most reads a voted block takes, and how many of them must agree on a byte.
inline constexpr int kMostReads = 5;
inline constexpr int kAgreeingReads = 3;

// What the reads of one byte decide.
struct ByteVote {
  std::uint8_t value = 0;  // the value read most often; of two as often, the one read first
  bool decided = false;
};

// Decides a byte from its reads, in the order they were made. It is decided when at least three
// reads agree and at most one read differs from them: a contact that glitched once is outvoted,
// one that keeps changing its mind is not, whatever a bare count of five reads would say.
ByteVote DecideByte(std::span<const std::uint8_t> reads);

// One block as read: the bytes that go on, and what it took to get them.
struct ReadOfBlock {
  std::array<std::uint8_t, BlockSize> bytes{};
  BlockRecord record;
  std::vector<std::size_t> unstable;  // offsets of the bytes no majority decided, ascending
  int reads = 0;
};

// Reads the block the link's address points at, `address`. Plain: once. Voted: twice, and when
// the two differ, up to three more times from `address` again, stopping once every byte is
// decided; an undecided byte keeps the value read most often. Leaves the address after the
// block, as a plain read does. Raises TransferError.
ReadOfBlock ReadBlock(ProgrammerLink& link, std::uint8_t code, std::int64_t address, bool voted);

// Adds [first, end) to `ranges`, in address order, merged with the last one where they touch.
void AddRange(std::vector<AddressRange>& ranges, std::int64_t first, std::int64_t end);

// Takes one block's read into the report: its record, and its unstable bytes as ranges.
void RecordBlock(CommandReport& report, std::int64_t address, const ReadOfBlock& block);

// The blocks whose reads voted, adjacent ones merged.
std::vector<AddressRange> VotedRanges(const std::vector<BlockRecord>& blocks);

// "0x000800-0x000FFF": a range as its first and last address.
std::string RangeText(const AddressRange& range);

// How many bytes no majority decided.
std::int64_t UnstableBytes(const CommandReport& report);
// "the <what> is doubtful: <n> bytes had no majority of 5 reads, the first at <address>".
std::string DoubtfulText(const CommandReport& report, const std::string& what);

// What the votes of a command found, for the log: "Voted: <range>" and "Unstable: <range>", ten
// lines of each at most and then "... and <n> more ranges", and a "Doubtful:" line when bytes
// stayed undecided; one line saying the reads agreed when nothing voted.
void LogVotes(CommandConsole& console, const CommandReport& report);

}  // namespace orvane
