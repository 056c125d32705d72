#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/CommandConsole.h"
#include "commands/Commands.h"
#include "link/Codes.h"
#include "platform/Files.h"

namespace orvane {

// Every ROM write fills the whole flash: 4096 blocks.
inline constexpr std::int64_t RomFillSize = 0x800000;

// How a Write lays a file down on the cartridge, block by block from address 0; Verify reads it
// back the same way. ROM: the file again and again, each copy starting on a block boundary,
// until the flash is full (a file over 8 MiB is cut there). SRAM: the file once, in whole
// blocks. Bytes of a block past the file's end are 0xFF, the erased value of flash.
class ImageLayout {
 public:
  ImageLayout(std::span<const std::uint8_t> file, Memory memory);

  bool rom() const { return rom_; }
  // The bytes the write covers: the whole flash, or the file once.
  std::int64_t size() const;
  // The block that goes to address `n` (a multiple of BlockSize below size()).
  void Block(std::int64_t n, std::span<std::uint8_t, BlockSize> block) const;
  // How many bytes of the block at `n` are the image's own and must read back as written: the
  // whole block in ROM (its 0xFF tail is part of the flash image), the file's bytes in SRAM.
  std::size_t OwnBytes(std::int64_t n) const;

 private:
  std::span<const std::uint8_t> file_;
  bool rom_;
};

// Reads the file a write or a verify lays down: for ROM no more than the flash takes.
FileData ReadImageFile(const std::string& path, Memory memory);

// The start Write and Verify share: the file chosen and named in the log after `label`
// ("Open file: "), then the programmer opened. Nothing when the command ends there (no file,
// or the programmer not found: logged, and the report filled).
std::optional<std::string> ChooseImageFile(CommandContext& context, const std::string& label);
// Opens the programmer for a command that has named its file; on failure closes the report
// with an empty line.
bool OpenProgrammerAfterFile(CommandContext& context);
// Reads the chosen image file; when it cannot be read logs why, closes the report and returns
// null.
std::shared_ptr<const std::vector<std::uint8_t>> LoadImageFile(CommandContext& context,
                                                               const std::string& path,
                                                               Memory memory);

}  // namespace orvane
