#pragma once

#include <string>
#include <vector>

namespace orvane {

// The command line as UTF-8, the program's one encoding of text, and the console taking the
// log's UTF-8 as such. On Windows argv holds the ANSI code page's rendering of the arguments
// (a name it cannot show becomes '?'): they are taken from the wide command line instead, and
// the console's output code page is UTF-8 while the program runs. Elsewhere argv is kept.
class Utf8CommandLine {
 public:
  Utf8CommandLine(int argc, char** argv);
  ~Utf8CommandLine();
  Utf8CommandLine(const Utf8CommandLine&) = delete;
  Utf8CommandLine& operator=(const Utf8CommandLine&) = delete;

  int argc() const { return static_cast<int>(texts_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;  // into texts_, ending with nullptr as argv does
  [[maybe_unused]] unsigned previous_output_code_page_ = 0;
};

}  // namespace orvane
