#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvane {

enum class FileKind { Missing, Regular, Directory, Other };
// What is at `path`, a link followed; Other for a device, a pipe or a socket.
FileKind KindOfFile(const std::string& path);

// The system's description of the last error of the C library (errno).
std::string LastErrorText();

struct FileData {
  std::vector<std::uint8_t> bytes;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Reads a whole regular file, or only its first `limit` bytes when it is larger.
FileData ReadFilePrefix(const std::string& path, std::size_t limit);

// A file written block by block, unbuffered, so a failing write (a full disk) shows at once.
class OutputFile {
 public:
  enum class Mode {
    Replace,  // creates the file or empties an existing one
    New,      // creates the file, failing when the name is taken (a temporary file's name)
  };
  // Opens the file as `mode` says, with the permissions a plain create gives (0666 less the
  // umask); on failure the object is closed and error() tells why.
  explicit OutputFile(const std::string& path, Mode mode = Mode::Replace);
  OutputFile() = default;  // closed

  bool is_open() const { return file_ != nullptr; }
  const std::string& error() const { return error_; }

  // Writes all bytes or returns false with error() set.
  bool Write(std::span<const std::uint8_t> bytes);
  // Puts what was written on the disk (fsync), so a crash after a rename finds the bytes
  // that the rename named; false with error() set.
  bool Sync();
  // Closes the file, reporting a failure to flush it; false with error() set.
  bool Close();

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  std::string error_;

 public:
  // Whether the last failed open found the name taken (Mode::New).
  bool name_taken() const { return name_taken_; }

 private:
  bool name_taken_ = false;
};

// Renames `from` to `to` only when `to` does not exist yet, in one step: two programs never
// take one name. Empty on success; otherwise the system's words, with `taken` set when the
// name was taken.
std::string MoveToNewName(const std::string& from, const std::string& to, bool& taken);
// Renames `from` over `to`, replacing it in one step. Empty on success, else the system's words.
std::string MoveReplacing(const std::string& from, const std::string& to);

}  // namespace orvane
