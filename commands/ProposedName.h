#pragma once

#include <string>
#include <string_view>

#include "commands/Memory.h"

namespace orvane {

// The file name proposed for a dump: the title plus ".vb" (ROM) or ".ram" (SRAM).
// The title is cartridge data, so the name is made a plain file name: it ends at a NUL (the
// extension with it, as a C string would), path separators, control characters and characters
// no file system takes become "_", the 8-bit text becomes UTF-8, and "." or ".." become "_".
std::string ProposedFileName(std::string_view title, Memory memory);

// The title as it may be shown: up to a NUL, as UTF-8, control characters as "?".
std::string DisplayTitle(std::string_view title);

}  // namespace orvane
