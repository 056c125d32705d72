#include "platform/DataFolder.h"

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <cwchar>
#endif

namespace orvane {

namespace {

#ifdef _WIN32
// The wide environment: a user name past the ANSI code page stays whole.
std::optional<std::filesystem::path> Variable(const wchar_t* name) {
  const wchar_t* value = ::_wgetenv(name);
  if (!value || *value == L'\0')
    return std::nullopt;
  return std::filesystem::path(value);
}
#else
std::optional<std::filesystem::path> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || *value == '\0')
    return std::nullopt;
  return std::filesystem::path(value);
}
#endif

}  // namespace

std::optional<std::filesystem::path> BackupFolder() {
#ifdef _WIN32
  if (auto local = Variable(L"LOCALAPPDATA"); local && local->is_absolute())
    return *local / L"Orvane" / L"backups";
  return std::nullopt;
#else
  if (auto data = Variable("XDG_DATA_HOME"); data && data->is_absolute())
    return *data / "orvane" / "backups";
  if (auto home = Variable("HOME"); home && home->is_absolute())
    return *home / ".local" / "share" / "orvane" / "backups";
  return std::nullopt;
#endif
}

}  // namespace orvane
