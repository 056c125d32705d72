#include "commands/BackupIndex.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace orvane {

namespace {

using nlohmann::json;

constexpr int kVersion = 1;

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255)
    return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '/' || c == '\\' || c == ':' || c == '\0'; });
}

bool IsSha256(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

const std::string* StringAt(const json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>()
                                                     : nullptr;
}

std::optional<BackupEntry> EntryOf(const json& item) {
  if (!item.is_object())
    return std::nullopt;
  const std::string* file = StringAt(item, "file");
  const std::string* title = StringAt(item, "title");
  const std::string* memory = StringAt(item, "memory");
  const std::string* time = StringAt(item, "time");
  const std::string* sha256 = StringAt(item, "sha256");
  const auto size = item.find("size");
  if (!file || !title || !memory || !time || !sha256 || size == item.end() ||
      !size->is_number_integer())
    return std::nullopt;
  BackupEntry entry;
  entry.file = *file;
  entry.title = *title;
  entry.time = *time;
  entry.sha256 = *sha256;
  if (*memory == "rom")
    entry.memory = Memory::Rom;
  else if (*memory == "sram")
    entry.memory = Memory::Sram;
  else
    return std::nullopt;
  // An unsigned number past the signed range is stored as such: it is no size either.
  if (!size->is_number_unsigned() && size->get<std::int64_t>() < 0)
    return std::nullopt;
  if (size->is_number_unsigned() && size->get<std::uint64_t>() > INT64_MAX)
    return std::nullopt;
  entry.size = size->get<std::int64_t>();
  if (!IsPlainFileName(entry.file) || !IsSha256(entry.sha256))
    return std::nullopt;
  return entry;
}

}  // namespace

std::string_view MemoryName(Memory memory) {
  return memory == Memory::Rom ? "rom" : "sram";
}

std::optional<std::vector<BackupEntry>> ParseBackupIndex(std::string_view text) {
  const json index = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (!index.is_object())
    return std::nullopt;
  const auto version = index.find("version");
  const auto backups = index.find("backups");
  if (version == index.end() || *version != kVersion || backups == index.end() ||
      !backups->is_array())
    return std::nullopt;
  std::vector<BackupEntry> entries;
  for (const json& item : *backups) {
    auto entry = EntryOf(item);
    if (!entry)
      return std::nullopt;
    entries.push_back(std::move(*entry));
  }
  return entries;
}

std::string BackupIndexText(const std::vector<BackupEntry>& entries) {
  std::string text = "{\"version\": " + std::to_string(kVersion) + ", \"backups\": [";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const BackupEntry& e = entries[i];
    const json item = {{"file", e.file}, {"title", e.title}, {"memory", MemoryName(e.memory)},
                       {"size", e.size}, {"time", e.time},   {"sha256", e.sha256}};
    // Replaced, not thrown on: a title is shown text and never stops the index being written.
    text += (i ? ",\n  " : "\n  ") + item.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  return text + (entries.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace orvane
