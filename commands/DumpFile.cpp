#include "commands/DumpFile.h"

#include <cstdio>
#include <random>
#include <system_error>

#include "platform/Paths.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

std::string RandomHex() {
  std::random_device random;
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(random()));
  return text;
}

// Whether an existing file may be written, without changing it: the dump would otherwise run
// into a file that cannot take it.
std::string WriteRefusal(const fs::path& path) {
  std::FILE* file = OpenFile(path, "r+b");
  if (!file)
    return LastErrorText();
  std::fclose(file);
  return {};
}

}  // namespace

DumpFile::DumpFile(const std::string& target) : target_(PathFromUtf8(target)) {
  std::error_code ec;
  if (fs::is_symlink(target_, ec) && fs::exists(target_, ec)) {
    if (fs::path linked = fs::canonical(target_, ec); !ec)
      target_ = std::move(linked);
  }
  const FileKind kind = KindOfFile(Utf8FromPath(target_));
  if (kind == FileKind::Directory) {
    error_ = "it is a folder";
    return;
  }
  existed_ = kind != FileKind::Missing;
  if (kind == FileKind::Other) {
    file_ = OutputFile(Utf8FromPath(target_));
    error_ = file_.error();
    return;
  }
  if (existed_) {
    error_ = WriteRefusal(target_);
    if (!error_.empty())
      return;
  }
  // Same folder, so the rename that puts it in place never crosses file systems.
  const fs::path folder = target_.parent_path();
  const std::string name = Utf8FromPath(target_.filename());
  for (int tries = 0; tries < 16; ++tries) {
    temp_ = folder / ("." + name + "." + RandomHex() + ".tmp");
    file_ = OutputFile(Utf8FromPath(temp_), OutputFile::Mode::New);
    if (file_.is_open() || !file_.name_taken())
      break;
  }
  if (!file_.is_open()) {
    error_ = file_.error();
    temp_.clear();
    return;
  }
  if (existed_)
    fs::permissions(temp_, fs::status(target_, ec).permissions(), ec);
}

DumpFile::~DumpFile() {
  if (temp_.empty())
    return;
  Close();
  std::error_code ec;
  fs::remove(temp_, ec);
}

bool DumpFile::Write(std::span<const std::uint8_t> bytes) {
  if (file_.Write(bytes))
    return true;
  error_ = file_.error();
  return false;
}

bool DumpFile::Close() {
  if (file_.Close())
    return true;
  error_ = file_.error();
  return false;
}

bool DumpFile::Commit() {
  if (!Close())
    return false;
  if (temp_.empty())
    return true;
  std::error_code ec;
  fs::rename(temp_, target_, ec);
  if (ec) {
    error_ = ec.message();
    return false;
  }
  temp_.clear();
  return true;
}

std::optional<std::string> DumpFile::KeepPartial() {
  Close();
  if (temp_.empty())
    return std::nullopt;
  fs::path partial = target_;
  partial += ".partial";
  std::error_code ec;
  fs::rename(temp_, partial, ec);
  if (ec) {
    // A partial a resumed dump started from: this one holds all it did, and more.
    fs::remove(partial, ec);
    fs::rename(temp_, partial, ec);
  }
  if (ec)
    return std::nullopt;
  temp_.clear();
  return Utf8FromPath(partial);
}

}  // namespace orvane
