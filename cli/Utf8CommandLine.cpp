#include "cli/Utf8CommandLine.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/WideText.h"
#endif

namespace orvane {

Utf8CommandLine::Utf8CommandLine(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i)
      texts_.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
  } else {
    texts_.assign(argv, argv + argc);
  }
  previous_output_code_page_ = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
#else
  texts_.assign(argv, argv + argc);
#endif
  for (auto& text : texts_)
    pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
}

Utf8CommandLine::~Utf8CommandLine() {
#ifdef _WIN32
  // The console is the user's: it goes back as it was for the programs after this one.
  if (previous_output_code_page_ != 0)
    SetConsoleOutputCP(previous_output_code_page_);
#endif
}

}  // namespace orvane
