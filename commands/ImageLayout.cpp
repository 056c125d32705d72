#include "commands/ImageLayout.h"

#include <algorithm>
#include <cstdint>

namespace orvane {

ImageLayout::ImageLayout(std::span<const std::uint8_t> file, int operation_type)
    : file_(file), rom_(operation_type == 0) {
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

FileData ReadImageFile(const std::string& path, int operation_type) {
  return ReadFilePrefix(path,
                        operation_type == 0 ? static_cast<std::size_t>(RomFillSize) : SIZE_MAX);
}

}  // namespace orvane
