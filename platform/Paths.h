#pragma once

#include <sys/stat.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane {

// Every text inside the program is UTF-8, file names included. These turn such a name into
// what the system's file calls take: on Windows a wide path (the narrow calls would read it
// in the ANSI code page), elsewhere the same bytes.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

// std::fopen for a UTF-8 name; nullptr with errno set on failure.
std::FILE* OpenFile(const std::string& utf8_path, const char* mode);
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

#ifdef _WIN32
using FileInfo = struct _stat64;
#else
using FileInfo = struct stat;
#endif
// stat(2) for a UTF-8 name: 0, or -1 with errno set.
int StatFile(const std::string& utf8_path, FileInfo& info);

}  // namespace orvane
