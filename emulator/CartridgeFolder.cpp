#include "emulator/CartridgeFolder.h"

#include <functional>
#include <string>
#include <system_error>

#include "emulator/Cartridge.h"
#include "emulator/EraseRecord.h"
#include "link/Codes.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

constexpr char kRomFile[] = "rom.bin";
constexpr char kSramFile[] = "sram.bin";
constexpr char kEraseFile[] = "erase-started";

const fs::path& Prepared(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (!fs::is_directory(folder))
    throw std::runtime_error("cannot use " + Utf8FromPath(folder) + " for the emulated cartridge");
  return folder;
}

struct MemoryFile {
  fs::path path;
  std::size_t size;
  const char* name;
  std::function<std::vector<std::uint8_t>()> first_contents;
};

[[noreturn]] void Refuse(const MemoryFile& memory, const std::string& what) {
  throw std::runtime_error(Utf8FromPath(memory.path) + what + ": the cartridge's " + memory.name +
                           " needs a file of " + std::to_string(memory.size) + " bytes");
}

std::string Holds(std::uintmax_t size) {
  return " holds " + std::to_string(size) + " bytes";
}

// Whether the file is there; throws when it is there but not a file of the memory's size.
bool Present(const MemoryFile& memory) {
  std::error_code error;
  const fs::file_status status = fs::status(memory.path, error);
  if (status.type() == fs::file_type::not_found)
    return false;
  if (status.type() != fs::file_type::regular)
    Refuse(memory, " is not a regular file");
  const auto size = fs::file_size(memory.path, error);
  if (error)
    throw std::runtime_error("cannot read " + Utf8FromPath(memory.path) + ": " + error.message());
  if (size != memory.size)
    Refuse(memory, Holds(size));
  return true;
}

[[noreturn]] void CannotCreate(const MemoryFile& memory, const std::string& reason) {
  throw std::runtime_error("cannot create " + Utf8FromPath(memory.path) + ": " + reason);
}

// Made beside its place and moved there whole: a failure leaves no short file behind.
std::vector<std::uint8_t> Create(const MemoryFile& memory) {
  std::vector<std::uint8_t> contents = memory.first_contents();
  const fs::path partial = fs::path(memory.path).concat(".new");
  OutputFile out(Utf8FromPath(partial));
  std::error_code ignored;
  if (!out.Write(contents) || !out.Close()) {
    fs::remove(partial, ignored);
    CannotCreate(memory, out.error());
  }
  std::error_code error;
  fs::rename(partial, memory.path, error);
  if (error) {
    fs::remove(partial, ignored);
    CannotCreate(memory, error.message());
  }
  return contents;
}

std::vector<std::uint8_t> Load(const MemoryFile& memory) {
  FileData data = ReadFilePrefix(Utf8FromPath(memory.path), memory.size + 1);
  if (!data.ok())
    throw std::runtime_error("cannot read " + Utf8FromPath(memory.path) + ": " + data.error);
  if (data.bytes.size() != memory.size)  // changed since it was looked at
    Refuse(memory, Holds(data.bytes.size()));
  return std::move(data.bytes);
}

// The record of an erase another run started; anything but a small regular file holding one
// (a folder, a pipe that would block, garbage) is no erase.
std::optional<std::chrono::milliseconds> ReadEraseStart(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error))
    return std::nullopt;
  const FileData record = ReadFilePrefix(Utf8FromPath(path), 64);
  if (!record.ok())
    return std::nullopt;
  return ParseEraseStart(
      std::string_view(reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size()));
}

}  // namespace

CartridgeFolder::CartridgeFolder(const fs::path& folder, CartridgeContents& contents)
    : folder_(folder),
      lock_(Prepared(folder)),
      rom_file_(folder / kRomFile),
      sram_file_(folder / kSramFile) {
  switch (lock_.state()) {
    case FolderLock::State::Held:
      break;
    case FolderLock::State::Busy:
      throw CartridgeInUse("The programmer (" + Utf8FromPath(folder) +
                           ") is in use by another program: close that program and try again.");
    case FolderLock::State::Failed:
      throw std::runtime_error("cannot lock " + Utf8FromPath(folder) + ": " + lock_.error());
  }
  const MemoryFile memories[] = {
      {folder / kRomFile, RomSize, "ROM", &Cartridge::DemoRom},
      {folder / kSramFile, SramSize, "SRAM", [] { return std::vector<std::uint8_t>(SramSize); }},
  };
  // Both are checked before either is made: a folder refused is left as it was.
  const bool rom_present = Present(memories[0]);
  const bool sram_present = Present(memories[1]);
  contents.rom = rom_present ? Load(memories[0]) : Create(memories[0]);
  contents.sram = sram_present ? Load(memories[1]) : Create(memories[1]);
  contents.erase_started = ReadEraseStart(folder / kEraseFile);
}

void CartridgeFolder::KeepEraseStart(std::optional<std::chrono::milliseconds> start) {
  const fs::path path = folder_ / kEraseFile;
  if (!start) {
    std::error_code error;
    fs::remove(path, error);
    if (error)
      throw std::runtime_error("cannot remove " + Utf8FromPath(path) + ": " + error.message());
    return;
  }
  const std::string text = EraseStartText(*start);
  OutputFile out(Utf8FromPath(path));
  if (!out.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) ||
      !out.Close()) {
    throw std::runtime_error("cannot write " + Utf8FromPath(path) + ": " + out.error());
  }
}

}  // namespace orvane
