#include "commands/ImageLayout.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "commands/Frame.h"
#include "commands/LogLines.h"

namespace orvane {

ImageLayout::ImageLayout(std::span<const std::uint8_t> file, Memory memory)
    : file_(file), rom_(memory == Memory::Rom) {
  if (rom_ && file_.size() > static_cast<std::size_t>(RomFillSize))
    file_ = file_.first(static_cast<std::size_t>(RomFillSize));
}

std::int64_t ImageLayout::size() const {
  return rom_ ? RomFillSize : static_cast<std::int64_t>(file_.size());
}

void ImageLayout::Block(std::int64_t n, std::span<std::uint8_t, BlockSize> block) const {
  std::size_t offset = static_cast<std::size_t>(n);
  if (rom_) {
    // Each copy takes whole blocks, so copies repeat every `stride` bytes.
    const std::size_t stride = (file_.size() + BlockSize - 1) / BlockSize * BlockSize;
    offset = stride == 0 ? 0 : offset % stride;
  }
  std::fill(block.begin(), block.end(), std::uint8_t{0xFF});
  if (offset < file_.size()) {
    const std::size_t count = std::min(BlockSize, file_.size() - offset);
    std::copy_n(file_.begin() + static_cast<std::ptrdiff_t>(offset), count, block.begin());
  }
}

std::size_t ImageLayout::OwnBytes(std::int64_t n) const {
  if (rom_)
    return BlockSize;
  const auto left = static_cast<std::int64_t>(file_.size()) - n;
  return left <= 0 ? 0 : std::min(BlockSize, static_cast<std::size_t>(left));
}

FileData ReadImageFile(const std::string& path, Memory memory) {
  // A ROM write uses at most the first 8 MiB, so no more is read. The SRAM takes the whole
  // file, up to the largest image of this cartridge: reading without a bound would exhaust
  // memory on an endless file (a device such as /dev/zero).
  constexpr auto kLargest = static_cast<std::size_t>(RomFillSize);
  if (memory == Memory::Rom)
    return ReadFilePrefix(path, kLargest);
  FileData file = ReadFilePrefix(path, kLargest + 1);
  if (file.ok() && file.bytes.size() > kLargest) {
    file.bytes = {};
    file.error = "larger than " + std::to_string(kLargest) + " bytes";
  }
  return file;
}

std::optional<std::string> ChooseImageFile(CommandContext& context, const std::string& label) {
  const auto path = context.console.ChooseOpenFile();
  if (!path) {
    EndCommand(context, CommandResult::NoFile, "no file was chosen");
    return std::nullopt;
  }
  context.console.AddLogLine(label + *path);
  if (!OpenProgrammerAfterFile(context))
    return std::nullopt;
  return path;
}

bool OpenProgrammerAfterFile(CommandContext& context) {
  if (context.link.OpenProgrammer(context.console))
    return true;
  context.console.AddLogLine("");
  ProgrammerNotFound(context);
  return false;
}

std::shared_ptr<const std::vector<std::uint8_t>> LoadImageFile(CommandContext& context,
                                                               const std::string& path,
                                                               Memory memory) {
  FileData file = ReadImageFile(path, memory);
  if (!file.ok()) {
    FailCommand(context, "cannot read the file: " + file.error,
                "cannot read " + path + ": " + file.error);
    return nullptr;
  }
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(file.bytes));
}

}  // namespace orvane
