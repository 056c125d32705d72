#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
// Without its min and max macros, which would take std::min's place.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#include <cstdio>
#endif
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Paths.h"

namespace orvane {

namespace {

bool IsDirectory(const FileInfo& info) {
  return (info.st_mode & S_IFMT) == S_IFDIR;
}

// Creates `path` for writing, failing when the name is taken.
std::FILE* CreateNewFile(const std::string& path) {
#ifdef _WIN32
  const int fd = ::_wopen(PathFromUtf8(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                          _S_IREAD | _S_IWRITE);
  if (fd < 0)
    return nullptr;
  std::FILE* file = ::_fdopen(fd, "wb");
  if (!file)
    ::_close(fd);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0)
    return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file)
    ::close(fd);
#endif
  return file;
}

}  // namespace

FileKind KindOfFile(const std::string& path) {
  FileInfo info{};
  if (StatFile(path, info) != 0)
    return FileKind::Missing;
  switch (info.st_mode & S_IFMT) {
    case S_IFREG:
      return FileKind::Regular;
    case S_IFDIR:
      return FileKind::Directory;
    default:
      return FileKind::Other;
  }
}

std::string LastErrorText() {
  return std::strerror(errno);
}

FileData ReadFilePrefix(const std::string& path, std::size_t limit) {
  FileData result;
  FileInfo info{};
  if (StatFile(path, info) != 0) {
    result.error = LastErrorText();
    return result;
  }
  if (IsDirectory(info)) {
    result.error = std::strerror(EISDIR);
    return result;
  }
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(OpenFile(path, "rb"), &std::fclose);
  if (!file) {
    result.error = LastErrorText();
    return result;
  }
  // Read to the end rather than trusting the size: it may change, or be unknown (a pipe).
  // A regular file's size gives the buffer at once (one byte more, to see its end), so a large
  // file is not copied from buffer to buffer as it grows: the peak stays near the data's size.
  std::size_t first = std::size_t{1} << 16;
  if ((info.st_mode & S_IFMT) == S_IFREG && info.st_size > 0)
    first = static_cast<std::size_t>(info.st_size) + 1;
  std::vector<std::uint8_t> bytes(std::min(limit, first));
  std::size_t filled = 0;
  while (filled < limit) {
    if (filled == bytes.size())
      bytes.resize(std::min(limit, bytes.size() * 2));
    const std::size_t got = std::fread(bytes.data() + filled, 1, bytes.size() - filled, file.get());
    filled += got;
    if (got == 0)
      break;
  }
  if (std::ferror(file.get())) {
    result.error = LastErrorText();
    return result;
  }
  bytes.resize(filled);
  result.bytes = std::move(bytes);
  return result;
}

OutputFile::OutputFile(const std::string& path, Mode mode) {
  // Windows refuses to open a folder with "Permission denied": name the real cause on every
  // system.
  if (KindOfFile(path) == FileKind::Directory) {
    error_ = std::strerror(EISDIR);
    return;
  }
  file_.reset(mode == Mode::New ? CreateNewFile(path) : OpenFile(path, "wb"));
  if (!file_) {
    name_taken_ = errno == EEXIST;
    error_ = LastErrorText();
    return;
  }
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
}

bool OutputFile::Write(std::span<const std::uint8_t> bytes) {
  if (!file_)
    return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
    error_ = LastErrorText();
    return false;
  }
  return true;
}

bool OutputFile::Sync() {
  if (!file_)
    return false;
  std::FILE* file = file_.get();
#ifdef _WIN32
  const bool synced = std::fflush(file) == 0 && ::_commit(::_fileno(file)) == 0;
#else
  const bool synced = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
#endif
  if (!synced)
    error_ = LastErrorText();
  return synced;
}

bool OutputFile::Close() {
  if (!file_)
    return error_.empty();
  std::FILE* file = file_.release();
  if (std::fclose(file) != 0) {
    error_ = LastErrorText();
    return false;
  }
  return true;
}

#ifdef _WIN32

namespace {

std::string WindowsError(DWORD error) {
  return "Windows error " + std::to_string(error);
}

}  // namespace

std::string MoveToNewName(const std::string& from, const std::string& to, bool& taken) {
  taken = false;
  if (MoveFileExW(PathFromUtf8(from).c_str(), PathFromUtf8(to).c_str(), MOVEFILE_WRITE_THROUGH))
    return {};
  const DWORD error = GetLastError();
  taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
  return taken ? std::strerror(EEXIST) : WindowsError(error);
}

std::string MoveReplacing(const std::string& from, const std::string& to) {
  if (MoveFileExW(PathFromUtf8(from).c_str(), PathFromUtf8(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return {};
  return WindowsError(GetLastError());
}

#else

// A hard link fails on a taken name where rename(2) would replace it; the old name goes after.
std::string MoveToNewName(const std::string& from, const std::string& to, bool& taken) {
  taken = false;
  if (::link(from.c_str(), to.c_str()) != 0) {
    taken = errno == EEXIST;
    return LastErrorText();
  }
  ::unlink(from.c_str());
  return {};
}

std::string MoveReplacing(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? std::string() : LastErrorText();
}

#endif

}  // namespace orvane
