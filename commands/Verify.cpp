#include <algorithm>
#include <array>

#include "commands/BlockLoop.h"
#include "commands/Commands.h"
#include "commands/Frame.h"
#include "commands/ImageLayout.h"
#include "commands/LogLines.h"
#include "commands/QueuedBlockLoop.h"
#include "platform/Text.h"

namespace orvane {

namespace {

// Where the bytes read back part from the image.
struct Differences {
  std::optional<std::int64_t> first;
  std::int64_t count = 0;

  void Compare(std::int64_t address, std::span<const std::uint8_t> read,
               std::span<const std::uint8_t> expected) {
    for (std::size_t i = 0; i < read.size(); ++i) {
      if (read[i] == expected[i])
        continue;
      if (!first)
        first = address + static_cast<std::int64_t>(i);
      ++count;
    }
  }
};

// Reads the image's blocks back from address 0 and compares the image's own bytes; the log
// and the report say how it went.
CommandResult VerifyImage(CommandContext& context, std::span<const std::uint8_t> file,
                          Memory memory) {
  CommandConsole& console = context.console;
  const ImageLayout layout(file, memory);
  context.report.total = layout.size();
  console.SetProgress(0);
  console.SetProgressColor(VerifyColor);
  console.AddLogLine("Verifying...");
  const std::uint8_t code = layout.rom() ? cmdReadRom : cmdReadSram;
  std::array<std::uint8_t, BlockSize> expected{};
  Differences differences;
  Checksum sums;
  const BlockPass pass = ReadBlocks(context, layout.size(), code, [&](std::int64_t n, auto block) {
    layout.Block(n, expected);
    const std::size_t own = layout.OwnBytes(n);
    const auto read = block.first(own);
    differences.Compare(n, read, std::span(expected).first(own));
    sums.Update(read);
    return std::optional<std::string>();
  });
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
  } else if (compared < layout.size()) {
    console.AddLogLine("Verify cancelled after " + std::to_string(compared) + " bytes.");
    error = "cancelled: " + std::to_string(compared) + " of " + std::to_string(layout.size()) +
            " bytes compared, no difference found";
    result = CommandResult::Cancelled;
  } else {
    console.AddLogLine("Verified " + std::to_string(compared) + " bytes: the " +
                       (layout.rom() ? "ROM" : "SRAM") + " matches the file.");
  }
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

}  // namespace

CommandResult RunVerify(CommandContext& context) {
  CommandFrame frame(context);
  const auto path = ChooseImageFile(context, "Verify file: ");
  if (!path)
    return context.report.result;
  const Memory memory = context.console.OperationType();
  const auto file = LoadImageFile(context, *path, memory);
  if (!file)
    return context.report.result;
  return VerifyImage(context, *file, memory);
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
  return VerifyImage(context, *written, context.console.OperationType());
}

}  // namespace orvane
