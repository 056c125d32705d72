#include <algorithm>
#include <array>
#include <vector>

#include "commands/BlockLoop.h"
#include "commands/Commands.h"
#include "commands/Frame.h"
#include "commands/ImageLayout.h"
#include "commands/ImageSteps.h"
#include "commands/LogLines.h"
#include "commands/QueuedBlockLoop.h"
#include "commands/VotedRead.h"
#include "platform/Text.h"

namespace orvane {

namespace {

// Where the bytes read back part from the image. A byte no vote decided proves nothing either
// way: it is left out.
struct Differences {
  std::optional<std::int64_t> first;
  std::int64_t count = 0;

  // The block's record for the map, its votes taken from `voted`.
  BlockRecord Compare(std::int64_t address, std::span<const std::uint8_t> read,
                      std::span<const std::uint8_t> expected, const BlockRecord& voted,
                      std::span<const std::size_t> undecided) {
    BlockRecord record = voted;
    record.erased = !read.empty();
    auto next_undecided = undecided.begin();
    for (std::size_t i = 0; i < read.size(); ++i) {
      record.erased = record.erased && read[i] == 0xFF;
      if (next_undecided != undecided.end() && *next_undecided == i) {
        ++next_undecided;
        continue;
      }
      if (read[i] == expected[i])
        continue;
      if (!first)
        first = address + static_cast<std::int64_t>(i);
      ++count;
      ++record.differing;
    }
    return record;
  }
};

// A block's bytes in one number (64-bit FNV-1a): what a block read again after a replug must
// give once more, the same cartridge being in the programmer.
std::uint64_t Fingerprint(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 14695981039346656037u;
  for (const std::uint8_t byte : bytes)
    hash = (hash ^ byte) * 1099511628211u;
  return hash;
}

}  // namespace

// Reads the image's blocks back from address 0 and compares the image's own bytes; the log
// and the report say how it went.
CommandResult VerifyImage(CommandContext& context, std::span<const std::uint8_t> file,
                          Memory memory, const std::string& path) {
  CommandConsole& console = context.console;
  context.report.compared_path = path;
  const ImageLayout layout(file, memory);
  context.report.total = layout.size();
  console.SetProgress(0);
  console.SetProgressColor(VerifyColor);
  console.AddLogLine("Verifying...");
  const std::uint8_t code = layout.rom() ? cmdReadRom : cmdReadSram;
  std::array<std::uint8_t, BlockSize> expected{};
  const bool voted = console.ReadTwice();
  Differences differences;
  Checksum sums;
  // Both sides of every block compared, for the map's hex diff of a block.
  auto read_back = std::make_shared<std::vector<std::uint8_t>>();
  auto laid_out = std::make_shared<std::vector<std::uint8_t>>();
  read_back->reserve(static_cast<std::size_t>(layout.size()));
  laid_out->reserve(static_cast<std::size_t>(layout.size()));
  std::vector<std::uint64_t> fingerprints;  // of each block compared, in address order
  const PassedBlocks passed{code,
                            [&](std::int64_t n, std::span<const std::uint8_t, BlockSize> read) {
                              return Fingerprint(read) ==
                                     fingerprints.at(static_cast<std::size_t>(n) / BlockSize);
                            },
                            "reads as it did", "compared"};
  const auto compare = [&](std::int64_t n, ReadOfBlock& block) {
    fingerprints.push_back(Fingerprint(block.bytes));
    layout.Block(n, expected);
    const std::size_t own = layout.OwnBytes(n);
    // Past the file's own bytes nothing is compared, so nothing there is doubtful either.
    std::erase_if(block.unstable, [own](std::size_t offset) { return offset >= own; });
    block.record.unstable = static_cast<std::int32_t>(block.unstable.size());
    const auto read = std::span(block.bytes).first(own);
    const auto own_expected = std::span(expected).first(own);
    block.record = differences.Compare(n, read, own_expected, block.record, block.unstable);
    RecordBlock(context.report, n, block);
    read_back->insert(read_back->end(), read.begin(), read.end());
    laid_out->insert(laid_out->end(), own_expected.begin(), own_expected.end());
    sums.Update(read);
    return std::optional<std::string>();
  };
  // A voted read reads each block again where it must: one block at a time.
  const BlockPass pass =
      voted ? MoveBlocks(
                  context, layout.size(),
                  [&](std::int64_t n) {
                    ReadOfBlock block = ReadBlock(context.link, code, n, true);
                    return compare(n, block);
                  },
                  0, &passed)
            : ReadBlocks(
                  context, layout.size(), code,
                  [&](std::int64_t n, std::span<const std::uint8_t, BlockSize> bytes) {
                    ReadOfBlock block;
                    std::copy(bytes.begin(), bytes.end(), block.bytes.begin());
                    block.reads = 1;
                    return compare(n, block);
                  },
                  0, &passed);
  context.report.read_back = std::move(read_back);
  context.report.expected = std::move(laid_out);
  // Whatever was compared so far, an unfinished read proves nothing either way.
  if (pass.failure)
    return FailTransfer(context, *pass.failure, pass.reached);
  // An SRAM image's last block is compared only as far as the file goes.
  const std::int64_t compared = std::min(pass.reached, layout.size());
  context.report.bytes = compared;
  console.SetStatusText("");
  console.SetProgress(100);

  CommandResult result = CommandResult::Done;
  std::string error;
  if (differences.first) {
    // A difference is a result even when Cancel stopped the rest.
    error = std::to_string(differences.count) + " of " + std::to_string(compared) +
            " bytes differ, the first at " +
            HexAddress(static_cast<std::uint64_t>(*differences.first));
    console.AddLogLine("Verify failed: " + error + ".");
    result = CommandResult::Mismatch;
  } else if (!context.report.unstable.empty() && compared == layout.size()) {
    error = DoubtfulText(context.report, "verify");
    console.AddLogLine("Verify doubtful: no decided byte of " + std::to_string(compared) +
                       " differs from the file, but " +
                       std::to_string(UnstableBytes(context.report)) + " could not be decided.");
    result = CommandResult::Doubtful;
  } else if (compared < layout.size()) {
    console.AddLogLine("Verify cancelled after " + std::to_string(compared) + " bytes.");
    error = "cancelled: " + std::to_string(compared) + " of " + std::to_string(layout.size()) +
            " bytes compared, no difference found";
    result = CommandResult::Cancelled;
  } else {
    console.AddLogLine("Verified " + std::to_string(compared) + " bytes: the " +
                       (layout.rom() ? "ROM" : "SRAM") + " matches the file.");
  }
  if (voted)
    LogVotes(console, context.report);
  if (result != CommandResult::Cancelled) {
    const ChecksumValues values = sums.Values();
    LogChecksums(console, values);
    context.report.sums = values;
    context.report.first_difference = differences.first;
    context.report.differing = differences.count;
  }
  console.AddLogLine("");
  return EndCommand(context, result, error);
}

CommandResult RunVerify(CommandContext& context) {
  CommandFrame frame(context);
  const auto path = ChooseImageFile(context, "Verify file: ");
  if (!path)
    return context.report.result;
  const Memory memory = context.console.OperationType();
  const auto file = LoadImageFile(context, *path, memory);
  if (!file)
    return context.report.result;
  return VerifyImage(context, *file, memory, *path);
}

CommandResult RunVerifyWritten(CommandContext& context) {
  // The frame starts a fresh report: take the Write's bytes first.
  const auto written = context.report.written;
  const std::string path = context.report.written_path;
  CommandFrame frame(context);
  if (!written)
    return EndCommand(context, CommandResult::Failed, "no write to verify");
  context.console.AddLogLine("Verify file: " + path);
  if (!OpenProgrammerAfterFile(context))
    return context.report.result;
  return VerifyImage(context, *written, context.console.OperationType(), path);
}

}  // namespace orvane
