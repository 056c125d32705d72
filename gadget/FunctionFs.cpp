#include "gadget/FunctionFs.h"

#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& what) {
  throw std::runtime_error(what + " " + file.string() + ": " + std::strerror(errno));
}

UniqueFd OpenEndpoint(const std::filesystem::path& file) {
  UniqueFd fd(open(file.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0)
    Fail(file, "cannot open");
  return fd;
}

void WriteBlock(int fd, const std::vector<std::uint8_t>& block, const std::filesystem::path& file,
                const char* what) {
  if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
    Fail(file, std::string("cannot write the ") + what + " to");
}

}  // namespace

UniqueFd::~UniqueFd() {
  if (fd_ >= 0)
    close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0)
      close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FunctionFs::FunctionFs(const std::filesystem::path& folder, InterfaceLayout layout)
    : folder_(folder), ep0_(OpenEndpoint(folder / "ep0")) {
  WriteBlock(ep0_.get(), FunctionFsDescriptors(layout), folder / "ep0", "descriptors");
  WriteBlock(ep0_.get(), FunctionFsStrings(), folder / "ep0", "strings");
  // The endpoint files appear in the order of the descriptors.
  in_ = OpenEndpoint(folder / "ep1");
  if (layout.has_bulk_out)
    out_ = OpenEndpoint(folder / "ep2");
}

long FunctionFs::ReadOut(std::span<std::uint8_t> out) {
  ssize_t got = 0;
  do {
    got = read(out_.get(), out.data(), out.size());
  } while (got < 0 && errno == EINTR);
  return got;
}

bool FunctionFs::WriteIn(std::span<const std::uint8_t> bytes) {
  ssize_t sent = 0;
  do {
    sent = write(in_.get(), bytes.data(), bytes.size());
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(bytes.size());
}

void FunctionFs::HaltOut() {
  // FunctionFS halts an endpoint that is used against its direction.
  const std::uint8_t none = 0;
  [[maybe_unused]] const auto ignored = write(out_.get(), &none, 0);
}

void FunctionFs::HandleEvents(std::atomic<unsigned>& configurations) {
  std::array<usb_functionfs_event, 4> events{};
  for (;;) {
    const ssize_t got = read(ep0_.get(), events.data(), sizeof events);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof events[0]; ++i) {
      const usb_functionfs_event& event = events[i];
      if (event.type == FUNCTIONFS_ENABLE) {
        ++configurations;
        configurations.notify_all();
      } else if (event.type == FUNCTIONFS_SETUP) {
        // ep0 used against the request's direction stalls it.
        std::uint8_t none = 0;
        if ((event.u.setup.bRequestType & USB_DIR_IN) != 0) {
          [[maybe_unused]] const auto ignored = read(ep0_.get(), &none, 0);
        } else {
          [[maybe_unused]] const auto ignored = write(ep0_.get(), &none, 0);
        }
      }
    }
  }
}

}  // namespace orvane
