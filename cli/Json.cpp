#include "cli/Json.h"

#include <cstdio>

#include "platform/Text.h"

namespace orvane {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at `i`, advancing past it; an ill-formed one (overlong, a
// surrogate, past U+10FFFF, cut short) yields U+FFFD and skips one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + length > text.size()) {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    value = (value << 6) | (next & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += length;
  return value;
}

void AppendEscape(std::string& out, unsigned unit) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", unit);
  out += text;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// [{"first":"0x000800","last":"0x000FFF"},...]: each range's first and last address.
std::string Ranges(const std::vector<AddressRange>& ranges) {
  std::string out = "[";
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    out += i ? ",{" : "{";
    out += "\"first\":" + JsonString(HexAddress(static_cast<std::uint64_t>(ranges[i].first))) +
           ",\"last\":" + JsonString(HexAddress(static_cast<std::uint64_t>(ranges[i].end - 1))) +
           "}";
  }
  return out + "]";
}

std::string OptionalString(const std::optional<std::string>& text) {
  return text ? JsonString(*text) : "null";
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = NextCodePoint(text, i);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c < 0x10000) {
      AppendEscape(out, static_cast<unsigned>(c));
    } else {
      const char32_t v = c - 0x10000;
      AppendEscape(out, static_cast<unsigned>(0xD800 + (v >> 10)));
      AppendEscape(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
    }
  }
  return out + "\"";
}

std::string ToJson(const CommandRecord& record) {
  std::string log = "[";
  for (std::size_t i = 0; i < record.log.size(); ++i)
    log += (i ? "," : "") + JsonString(record.log[i]);
  log += "]";
  std::optional<std::string> first;
  if (record.first_difference)
    first = HexAddress(static_cast<std::uint64_t>(*record.first_difference));
  const auto sum = [&](std::string ChecksumValues::*field) {
    return record.sums ? JsonString((*record.sums).*field) : "null";
  };
  return "{\"command\":" + JsonString(record.command) +
         ",\"memory\":" + OptionalString(record.memory) +
         ",\"bytes\":" + std::to_string(record.bytes) + ",\"result\":" + JsonString(record.result) +
         ",\"error\":" + OptionalString(record.error) + ",\"log\":" + log +
         ",\"crc32\":" + sum(&ChecksumValues::crc32) +
         ",\"sha256\":" + sum(&ChecksumValues::sha256) +
         ",\"first_difference\":" + OptionalString(first) +
         ",\"differing\":" + std::to_string(record.differing) +
         ",\"doubtful\":" + (record.doubtful ? "true" : "false") +
         ",\"unstable\":" + Ranges(record.unstable) + ",\"voted\":" + Ranges(record.voted) +
         ",\"seconds\":" + Number(record.seconds) +
         (record.link_test ? ",\"link_test\":" + *record.link_test : "") + "}";
}

std::string LinkTestJson(const LinkTestReport& figures) {
  std::string patterns;
  for (const PatternErrors& pattern : figures.patterns) {
    patterns += std::string(patterns.empty() ? "" : ",") + "{\"name\":" + JsonString(pattern.name) +
                ",\"exchanges\":" + std::to_string(pattern.exchanges) +
                ",\"bad_exchanges\":" + std::to_string(pattern.bad_exchanges) +
                ",\"flipped_bits\":" + std::to_string(pattern.flipped_bits) + "}";
  }
  std::string bits;
  for (const BitFlips& flips : figures.bits) {
    bits += std::string(bits.empty() ? "" : ",") + "{\"to_one\":" + std::to_string(flips.to_one) +
            ",\"to_zero\":" + std::to_string(flips.to_zero) + "}";
  }
  const std::string first =
      figures.first_unstable
          ? JsonString(HexAddress(static_cast<std::uint64_t>(*figures.first_unstable)))
          : "null";
  return "{\"rounds\":" + std::to_string(figures.settings.rounds) +
         ",\"rounds_done\":" + std::to_string(figures.rounds_done) +
         ",\"address\":" + JsonString(HexAddress(figures.settings.address)) +
         ",\"exchanges\":" + std::to_string(figures.Exchanges()) +
         ",\"bad_exchanges\":" + std::to_string(figures.BadExchanges()) + ",\"patterns\":[" +
         patterns + "],\"bits\":[" + bits +
         "],\"round_trip_ms\":{\"median\":" + std::to_string(figures.median_round_trip.count()) +
         ",\"worst\":" + std::to_string(figures.worst_round_trip.count()) +
         "},\"read_bytes\":" + std::to_string(figures.read_bytes) +
         ",\"read_ms\":" + std::to_string(figures.read_time.count()) +
         ",\"kib_per_s\":" + (figures.kib_per_second ? Number(*figures.kib_per_second) : "null") +
         ",\"unstable_bytes\":" + std::to_string(figures.unstable_bytes) +
         ",\"unstable_blocks\":" + std::to_string(figures.unstable_blocks) +
         ",\"first_unstable\":" + first + ",\"failure\":" + OptionalString(figures.failure) +
         ",\"verdict\":" + JsonString(VerdictName(figures.verdict)) + "}";
}

std::string ToJson(const BackupEntry& entry, const std::string& path) {
  return "{\"file\":" + JsonString(entry.file) + ",\"path\":" + JsonString(path) +
         ",\"title\":" + JsonString(entry.title) +
         ",\"memory\":" + JsonString(MemoryName(entry.memory)) +
         ",\"size\":" + std::to_string(entry.size) + ",\"time\":" + JsonString(entry.time) +
         ",\"sha256\":" + JsonString(entry.sha256) + "}";
}

}  // namespace orvane
