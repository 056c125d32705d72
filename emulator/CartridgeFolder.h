#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "emulator/BackingFile.h"
#include "platform/FolderLock.h"

namespace orvane {

// Another program holds the cartridge's folder: the emulated programmer is in use.
class CartridgeInUse : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a cartridge folder holds, read when it is taken.
struct CartridgeContents {
  std::vector<std::uint8_t> rom;
  std::vector<std::uint8_t> sram;
  std::optional<std::chrono::milliseconds> erase_started;
};

// The folder that keeps a cartridge: rom.bin and sram.bin, of the memories' exact sizes, and
// erase-started while a ROM erase runs. It is locked for as long as the object lives, so two
// programs never both write it.
class CartridgeFolder {
 public:
  // Takes the folder (made when missing) and reads it into `contents`; a missing memory file is
  // made, the ROM's holding the demo ROM. Throws CartridgeInUse, before anything in the folder
  // changes, when another holds it; std::runtime_error naming the file and the size it needs
  // when a memory file is of another size or not a regular file.
  CartridgeFolder(const std::filesystem::path& folder, CartridgeContents& contents);

  BackingFile& rom_file() { return rom_file_; }
  BackingFile& sram_file() { return sram_file_; }
  // Writes erase-started, or removes it for none. Throws std::runtime_error when it cannot.
  void KeepEraseStart(std::optional<std::chrono::milliseconds> start);

 private:
  std::filesystem::path folder_;
  FolderLock lock_;
  BackingFile rom_file_;
  BackingFile sram_file_;
};

}  // namespace orvane
