#include "emulator/BackingFile.h"

#include <stdexcept>

#include "platform/Files.h"
#include "platform/Paths.h"

namespace orvane {

void BackingFile::Fail(const std::string& reason) const {
  throw std::runtime_error("cannot write " + Utf8FromPath(path_) + ": " + reason);
}

void BackingFile::Write(std::size_t offset, std::span<const std::uint8_t> bytes) {
  if (!file_) {
    file_.reset(OpenFile(path_, "r+b"));
    if (!file_)
      Fail(LastErrorText());
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
  }
  if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0)
    Fail(LastErrorText());
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
    const std::string reason = LastErrorText();
    // The stream's error state would fail every later write without asking the system again.
    file_.reset();
    Fail(reason);
  }
}

}  // namespace orvane
