#include "cli/MapPng.h"

#include <cstdio>
#include <filesystem>

#ifdef ORVANE_HAVE_PNG
#include <png.h>

#include <cstring>
#endif

namespace orvane {

#ifdef ORVANE_HAVE_PNG

bool CanWritePng() {
  return true;
}

std::optional<std::string> WritePng(const map::Picture& picture, const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
    return std::string(std::strerror(errno));
  const bool written = png_image_write_to_stdio(&image, file, 0, picture.rgb.data(),
                                                picture.width * 3, nullptr) != 0;
  std::string error = written ? std::string() : std::string(image.message);
  png_image_free(&image);
  // The data is only on the disk once the close has flushed it (a full disk fails here).
  const bool closed = std::fclose(file) == 0;
  if (written && !closed)
    error = std::strerror(errno);
  if (written && closed)
    return std::nullopt;
  // Only a file of its own: a device named as the target (/dev/full) stays.
  std::error_code ignored;
  if (std::filesystem::is_regular_file(path, ignored))
    std::filesystem::remove(path, ignored);
  return error;
}

#else

bool CanWritePng() {
  return false;
}

std::optional<std::string> WritePng(const map::Picture&, const std::string&) {
  return std::string("this build has no PNG library");
}

#endif

}  // namespace orvane
