#include "commands/VotedRead.h"

#include <algorithm>

#include "platform/Text.h"

namespace orvane {

namespace {

constexpr std::size_t kMostRangeLines = 10;

using Block = std::array<std::uint8_t, BlockSize>;

bool AllErased(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// Votes every byte of the block over the reads made so far; fills the block's bytes and its
// undecided offsets, and returns whether every byte is decided.
bool VoteBlock(std::span<const Block> reads, ReadOfBlock& block) {
  block.unstable.clear();
  std::array<std::uint8_t, kMostReads> column{};
  for (std::size_t i = 0; i < BlockSize; ++i) {
    for (std::size_t r = 0; r < reads.size(); ++r)
      column[r] = reads[r][i];
    const ByteVote vote = DecideByte(std::span(column).first(reads.size()));
    block.bytes[i] = vote.value;
    if (!vote.decided)
      block.unstable.push_back(i);
  }
  return block.unstable.empty();
}

void LogRanges(CommandConsole& console, const char* label,
               const std::vector<AddressRange>& ranges) {
  const std::size_t shown = std::min(ranges.size(), kMostRangeLines);
  for (std::size_t i = 0; i < shown; ++i)
    console.AddLogLine(std::string(label) + ": " + RangeText(ranges[i]));
  if (ranges.size() > shown)
    console.AddLogLine("... and " + std::to_string(ranges.size() - shown) + " more ranges");
}

// "<n> bytes had no majority of 5 reads".
std::string UndecidedText(const CommandReport& report) {
  const std::int64_t count = UnstableBytes(report);
  return std::to_string(count) + (count == 1 ? " byte" : " bytes") + " had no majority of " +
         std::to_string(kMostReads) + " reads";
}

}  // namespace

ByteVote DecideByte(std::span<const std::uint8_t> reads) {
  ByteVote vote;
  std::size_t most = 0;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const auto count = static_cast<std::size_t>(std::count(reads.begin(), reads.end(), reads[i]));
    if (count > most) {
      most = count;
      vote.value = reads[i];
    }
  }
  vote.decided = most >= static_cast<std::size_t>(kAgreeingReads) && reads.size() - most <= 1;
  return vote;
}

ReadOfBlock ReadBlock(ProgrammerLink& link, std::uint8_t code, std::int64_t address, bool voted) {
  ReadOfBlock block;
  std::array<Block, kMostReads> reads{};
  const auto read = [&] {
    const auto received = link.ReceiveBlock(code);
    std::copy(received.begin(), received.end(),
              reads[static_cast<std::size_t>(block.reads)].begin());
    ++block.reads;
  };
  read();
  if (voted) {
    link.SetAddress(static_cast<std::uint32_t>(address));
    read();
  }
  if (!voted || reads[0] == reads[1]) {
    block.bytes = reads[0];
  } else {
    block.record.voted = true;
    // Two reads that differ decide nothing: every undecided byte needs a third read at least.
    bool decided = false;
    while (!decided && block.reads < kMostReads) {
      link.SetAddress(static_cast<std::uint32_t>(address));
      read();
      decided = VoteBlock(std::span(reads).first(static_cast<std::size_t>(block.reads)), block);
    }
  }
  block.record.unstable = static_cast<std::int32_t>(block.unstable.size());
  block.record.erased = AllErased(block.bytes);
  return block;
}

void AddRange(std::vector<AddressRange>& ranges, std::int64_t first, std::int64_t end) {
  if (!ranges.empty() && ranges.back().end == first) {
    ranges.back().end = end;
    return;
  }
  ranges.push_back({first, end});
}

void RecordBlock(CommandReport& report, std::int64_t address, const ReadOfBlock& block) {
  // A record per block from address 0: a resumed read's earlier blocks were read by another
  // run and keep a record of nothing found.
  const auto index = static_cast<std::size_t>(address / static_cast<std::int64_t>(BlockSize));
  if (report.blocks.size() < index)
    report.blocks.resize(index);
  if (report.blocks.size() == index)
    report.blocks.push_back(block.record);
  else
    report.blocks[index] = block.record;
  for (const std::size_t offset : block.unstable) {
    const std::int64_t at = address + static_cast<std::int64_t>(offset);
    AddRange(report.unstable, at, at + 1);
  }
}

std::vector<AddressRange> VotedRanges(const std::vector<BlockRecord>& blocks) {
  std::vector<AddressRange> ranges;
  const auto size = static_cast<std::int64_t>(BlockSize);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].voted)
      AddRange(ranges, static_cast<std::int64_t>(i) * size,
               (static_cast<std::int64_t>(i) + 1) * size);
  }
  return ranges;
}

std::string RangeText(const AddressRange& range) {
  return HexAddress(static_cast<std::uint64_t>(range.first)) + "-" +
         HexAddress(static_cast<std::uint64_t>(range.end - 1));
}

void LogVotes(CommandConsole& console, const CommandReport& report) {
  const std::vector<AddressRange> voted = VotedRanges(report.blocks);
  if (voted.empty()) {
    console.AddLogLine("Read twice: every block read the same.");
    return;
  }
  LogRanges(console, "Voted", voted);
  LogRanges(console, "Unstable", report.unstable);
  if (!report.unstable.empty())
    console.AddLogLine("Doubtful: " + UndecidedText(report) + ".");
}

std::int64_t UnstableBytes(const CommandReport& report) {
  std::int64_t count = 0;
  for (const AddressRange& range : report.unstable)
    count += range.end - range.first;
  return count;
}

std::string DoubtfulText(const CommandReport& report, const std::string& what) {
  return "the " + what + " is doubtful: " + UndecidedText(report) + ", the first at " +
         HexAddress(static_cast<std::uint64_t>(report.unstable.front().first));
}

}  // namespace orvane
