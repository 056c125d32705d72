#include "cli/Progress.h"

#include <cmath>
#include <cstdio>

namespace orvane {

namespace {

// Below this the time says nothing about the speed.
constexpr double kMeasurable = 0.001;

std::string KibPerSecond(std::int64_t bytes, double seconds) {
  if (bytes <= 0 || seconds < kMeasurable)
    return "-- KiB/s";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f KiB/s", static_cast<double>(bytes) / 1024.0 / seconds);
  return text;
}

std::string Duration(double seconds) {
  const auto whole = static_cast<long long>(std::ceil(seconds));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

std::string ProgressLine(std::int64_t bytes, std::int64_t total, int percent, double seconds) {
  std::string line = std::to_string(bytes);
  if (total > 0)
    line += " of " + std::to_string(total);
  line += " bytes  " + std::to_string(percent) + "%";
  if (total <= 0)
    return line;
  line += "  " + KibPerSecond(bytes, seconds) + "  ";
  if (bytes <= 0 || seconds < kMeasurable)
    return line + "--:-- left";
  const double rate = static_cast<double>(bytes) / seconds;
  const double left = static_cast<double>(total > bytes ? total - bytes : 0) / rate;
  return line + Duration(left) + " left";
}

std::string EraseProgressLine(int percent, double seconds, double wait) {
  const std::string line = "Erasing  " + std::to_string(percent) + "%  ";
  if (seconds <= wait)
    return line + Duration(wait - seconds) + " left";
  return line + "still waiting for the chip: " + Duration(std::floor(seconds)) + " elapsed";
}

std::string ClosingNote(std::string_view command, std::int64_t bytes, double seconds) {
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  std::string note(command);
  note += ": ";
  if (bytes <= 0)
    return note + time;
  return note + std::to_string(bytes) + " bytes in " + time + ", " + KibPerSecond(bytes, seconds);
}

}  // namespace orvane
