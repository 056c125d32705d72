#include "platform/Paths.h"

#ifdef _WIN32
#include "platform/WideText.h"
#endif

namespace orvane {

#ifdef _WIN32

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(WideFromUtf8(utf8));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  return Utf8FromWide(path.native());
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
  // The modes are ASCII letters.
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return ::_wfopen(path.c_str(), wide_mode.c_str());
}

int StatFile(const std::string& utf8_path, FileInfo& info) {
  return ::_wstat64(PathFromUtf8(utf8_path).c_str(), &info);
}

#else

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(utf8);
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  return path.native();
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

int StatFile(const std::string& utf8_path, FileInfo& info) {
  return ::stat(utf8_path.c_str(), &info);
}

#endif

std::FILE* OpenFile(const std::string& utf8_path, const char* mode) {
  return OpenFile(PathFromUtf8(utf8_path), mode);
}

}  // namespace orvane
