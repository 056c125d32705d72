#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace orvane {

// A memory's file in the cartridge folder, changed in place and unbuffered, so the folder holds
// what the cartridge holds and a failure shows on the write that met it.
class BackingFile {
 public:
  explicit BackingFile(std::filesystem::path path) : path_(std::move(path)) {}

  // Writes `bytes` at `offset`. Throws std::runtime_error naming the file and the system's
  // reason (read-only, disk full); a later write tries again.
  void Write(std::size_t offset, std::span<const std::uint8_t> bytes);

 private:
  [[noreturn]] void Fail(const std::string& reason) const;

  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::filesystem::path path_;
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace orvane
