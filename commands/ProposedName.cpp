#include "commands/ProposedName.h"

#include <string>

#include "platform/Text.h"

namespace orvane {

namespace {

std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

std::string Replace(std::string_view text, bool (*unwanted)(unsigned char), char with) {
  std::string out(text);
  for (char& c : out) {
    if (unwanted(static_cast<unsigned char>(c)))
      c = with;
  }
  return out;
}

bool NotInFileName(unsigned char c) {
  switch (c) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return IsControl(c);
  }
}

}  // namespace

std::string ProposedFileName(std::string_view title, Memory memory) {
  // The name, extension included, is cut at a NUL in the title.
  const std::string full = std::string(title) + (memory == Memory::Rom ? ".vb" : ".ram");
  std::string name = Latin1ToUtf8(Replace(UpToNul(full), NotInFileName, '_'));
  if (name == "." || name == "..")
    name = std::string(name.size(), '_');
  return name;
}

std::string DisplayTitle(std::string_view title) {
  return Latin1ToUtf8(Replace(UpToNul(title), IsControl, '?'));
}

}  // namespace orvane
