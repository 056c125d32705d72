#include "commands/ResumeDump.h"

#include <algorithm>
#include <span>

#include "platform/Files.h"
#include "platform/Text.h"

namespace orvane {

namespace {

constexpr std::string_view kPartial = ".partial";

}  // namespace

ResumeFiles ResumeFilesFor(const std::string& path) {
  if (path.size() > kPartial.size() && path.ends_with(kPartial))
    return {path.substr(0, path.size() - kPartial.size()), path};
  const std::string partial = path + std::string(kPartial);
  if (KindOfFile(partial) == FileKind::Regular)
    return {path, partial};
  return {path, path};
}

ResumePoint ContinueDump(CommandContext& context, const std::string& kept, std::int64_t total,
                         std::uint8_t code, DumpFile& file, Checksum& sums) {
  const FileData data =
      ReadFilePrefix(kept, static_cast<std::size_t>(std::max<std::int64_t>(total, 0)));
  if (!data.ok())
    return {0, "cannot read " + kept + ": " + data.error};
  const std::size_t whole = data.bytes.size() / BlockSize * BlockSize;
  const auto bytes = std::span(data.bytes).first(whole);
  if (whole == 0) {
    context.console.AddLogLine("Resuming " + kept +
                               ": no whole block to keep, reading from 0x000000.");
    return {};
  }
  // The block before the resume point shows whether the file is this cartridge's dump.
  const std::size_t last = whole - BlockSize;
  try {
    context.link.SetAddress(static_cast<std::uint32_t>(last));
    const auto block = context.link.ReceiveBlock(code);
    if (!std::equal(block.begin(), block.end(), bytes.begin() + static_cast<std::ptrdiff_t>(last)))
      return {0, kept + " is not this cartridge's dump: its block at " + HexAddress(last) +
                     " differs from the cartridge"};
  } catch (const TransferError& error) {
    return {0, error.what()};
  }
  if (!file.Write(bytes))
    return {0, "writing the file failed: " + file.error()};
  sums.Update(bytes);
  const auto from = static_cast<std::int64_t>(whole);
  context.console.AddLogLine("Resuming " + kept + " at " + HexAddress(whole) + ": " +
                             std::to_string(whole) + " bytes kept, the last block matches.");
  return {from, std::nullopt};
}

}  // namespace orvane
