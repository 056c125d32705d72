#include "platform/Terminal.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace orvane {

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  if (!_isatty(_fileno(stream)))
    return false;
  // The console shows escape sequences only when asked to (Windows 10 and later).
  auto* console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return GetConsoleMode(console, &mode) &&
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#else
  return ::isatty(fileno(stream)) != 0;
#endif
}

}  // namespace orvane
