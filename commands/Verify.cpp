#include <algorithm>

#include "commands/CancelRequested.h"
#include "commands/Commands.h"
#include "commands/Frame.h"
#include "commands/ImageLayout.h"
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

// Reads the image's blocks back from address 0, comparing and summing the image's own bytes.
// Keeps `n`, the count read, current even when a transfer raises.
void ReadBack(CommandContext& context, const ImageLayout& layout, std::int64_t& n,
              Differences& differences, Checksum& sums) {
  CommandConsole& console = context.console;
  ProgrammerLink& link = context.link;
  const std::uint8_t code = layout.rom() ? cmdReadRom : cmdReadSram;
  std::array<std::uint8_t, BlockSize> expected{};
  link.SetAddress(0);
  while (n < layout.size() && !CancelRequested) {
    console.SetProgress(ProgressPercent(n, layout.size()));
    console.SetStatusText(std::to_string(n) + " bytes");
    console.PumpEvents();
    link.ReceiveBlock(code, link.BlockBuffer);
    layout.Block(n, expected);
    const std::size_t own = layout.OwnBytes(n);
    const std::span<const std::uint8_t> read = std::span(link.BlockBuffer).first(own);
    differences.Compare(n, read, std::span(expected).first(own));
    sums.Update(read);
    n += static_cast<std::int64_t>(BlockSize);
  }
}

}  // namespace

CommandResult RunVerify(CommandContext& context) {
  CommandConsole& console = context.console;
  ProgrammerLink& link = context.link;
  CommandFrame frame(console);
  const auto path = console.ChooseOpenFile();
  if (!path)
    return CommandResult::NoFile;
  console.AddLogLine("Verify file: " + *path);
  if (!link.OpenProgrammer(console)) {
    console.AddLogLine("");
    return CommandResult::NotFound;
  }
  const int operation_type = console.OperationType();
  const FileData file = ReadImageFile(*path, operation_type);
  if (!file.ok()) {
    LogUnreadableFile(console, file);
    return CommandResult::Failed;
  }
  const ImageLayout layout(file.bytes, operation_type);
  if (context.report)
    context.report->total = layout.size();

  console.SetProgress(0);
  console.SetProgressColor(VerifyColor);
  console.AddLogLine("Verifying...");
  std::int64_t n = 0;
  Differences differences;
  Checksum sums;
  try {
    ReadBack(context, layout, n, differences, sums);
  } catch (const TransferError& error) {
    // Whatever was compared so far, an unfinished read proves nothing either way.
    ReportBytes(context, n);
    LogTransferError(console, error, n);
    console.SetStatusText("");
    console.AddLogLine("");
    return CommandResult::Failed;
  }
  // An SRAM image's last block is compared only as far as the file goes.
  const std::int64_t compared = std::min(n, layout.size());
  ReportBytes(context, compared);
  console.SetStatusText("");
  console.SetProgress(100);

  CommandResult result = CommandResult::Done;
  const char* memory = layout.rom() ? "ROM" : "SRAM";
  if (differences.first) {
    // A difference is a result even when Cancel stopped the rest.
    console.AddLogLine("Verify failed: " + std::to_string(differences.count) + " of " +
                       std::to_string(compared) + " bytes differ, the first at " +
                       HexAddress(static_cast<std::uint64_t>(*differences.first)) + ".");
    result = CommandResult::Mismatch;
  } else if (compared < layout.size()) {
    console.AddLogLine("Verify cancelled after " + std::to_string(compared) + " bytes.");
    result = CommandResult::Cancelled;
  } else {
    console.AddLogLine("Verified " + std::to_string(compared) + " bytes: the " + memory +
                       " matches the file.");
  }
  if (result != CommandResult::Cancelled) {
    const ChecksumValues values = sums.Values();
    LogChecksums(console, values);
    if (context.report) {
      context.report->sums = values;
      context.report->first_difference = differences.first;
      context.report->differing = differences.count;
    }
  }
  console.AddLogLine("");
  return result;
}

}  // namespace orvane
