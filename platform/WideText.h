#pragma once

#include <string>
#include <string_view>

namespace orvane {

// UTF-8 and UTF-16, the texts of the Windows wide calls. A sequence that is not valid in its
// encoding becomes U+FFFD rather than failing: a name always reaches the system and its error.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace orvane
