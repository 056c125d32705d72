#pragma once

#include <optional>
#include <string>

#include "map/MapPicture.h"

namespace orvane {

// Whether this build can write PNG files (the Windows build has no PNG library).
bool CanWritePng();

// Writes `picture` to `path` as an 8-bit RGB PNG. Returns what failed, or nothing; a file left
// half written is removed (a device named as `path` is left alone).
std::optional<std::string> WritePng(const map::Picture& picture, const std::string& path);

}  // namespace orvane
