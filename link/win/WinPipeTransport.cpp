#include "link/win/WinPipeTransport.h"

#include <cstring>

namespace orvane {

namespace {

constexpr char InPipeSuffix[] = "\\PIPE00";
constexpr char OutPipeSuffix[] = "\\PIPE01";

std::string TooLong(std::string_view path) {
  return "the device path " + std::string(path.substr(0, 40)) + "... is " +
         std::to_string(path.size()) + " characters long; at most " +
         std::to_string(PathBufferSize - 1) + " can be used";
}

// Errors that mean the object is simply not there, as when no programmer is attached.
bool NotThere(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

WinPipeTransport::WinPipeTransport(std::unique_ptr<DeviceInterfaces> interfaces,
                                   std::string fallback_path, std::chrono::milliseconds time_limit,
                                   OpenFileCall open_file)
    : interfaces_(std::move(interfaces)),
      fallback_path_(std::move(fallback_path)),
      open_file_(open_file),
      watchdog_(time_limit) {}

bool WinPipeTransport::FindProgrammer() {
  refused_.clear();
  FoundService.clear();
  bool found = false;
  interfaces_->Enumerate([&](const DeviceInterface& candidate) {
    const std::string_view path = candidate.path;
    if (path.find(ProgrammerMatch) == std::string_view::npos)
      return true;
    if (path.size() >= FoundPath.size()) {
      refused_ = TooLong(path);
      return true;  // this one cannot be used; a later programmer still can
    }
    std::memcpy(FoundPath.data(), path.data(), path.size());
    FoundPath[path.size()] = '\0';
    FoundService = candidate.service;
    found = true;
    refused_.clear();
    return false;
  });
  found_ = found;
  return found;
}

bool WinPipeTransport::FoundPathListed() {
  if (!found_)
    return true;
  const std::string_view path(FoundPath.data());
  bool listed = false;
  interfaces_->Enumerate([&](const DeviceInterface& candidate) {
    listed = candidate.path == path;
    return !listed;
  });
  return listed;
}

WinHandle WinPipeTransport::OpenPipe(std::string_view suffix) {
  const std::size_t base = std::strlen(ProgrammerPath);
  if (base + suffix.size() >= PathBufferSize) {
    refused_ = TooLong(std::string(ProgrammerPath) + std::string(suffix));
    return WinHandle();
  }
  std::array<char, PathBufferSize> path{};
  std::memcpy(path.data(), ProgrammerPath, base);
  std::memcpy(path.data() + base, suffix.data(), suffix.size());
  // Read and write access, shared for both, only an existing object, no overlapped I/O.
  WinHandle pipe(open_file_(path.data(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr));
  if (!pipe.valid()) {
    const DWORD error = GetLastError();
    // No reason for the log when nothing is there: that is what "not found" says already.
    const bool found = ProgrammerPath == FoundPath.data();
    if (refused_.empty() && (found || !NotThere(error)))
      refused_ = "cannot open " + std::string(path.data()) + ": " + SystemErrorText(error);
  }
  return pipe;
}

OpenResult WinPipeTransport::Open() {
  return OpenPipes(FindProgrammer());
}

void WinPipeTransport::Close() {
  InPipe.Close();
  OutPipe.Close();
}

OpenResult WinPipeTransport::OpenPipes(bool found) {
  ProgrammerPath = found ? FoundPath.data() : fallback_path_.c_str();
  Close();
  // Both are attempted, whatever the first gave; one that opened stays until the next Open.
  InPipe = OpenPipe(InPipeSuffix);
  OutPipe = OpenPipe(OutPipeSuffix);
  OpenResult result{InPipe.valid(), OutPipe.valid(), {}};
  if (!result.ok())
    result.reason = refused_;
  return result;
}

TransferResult WinPipeTransport::Transfer(const WinHandle& pipe,
                                          const std::function<BOOL(DWORD* moved)>& io) {
  if (!pipe.valid())
    return {TransferStatus::NotOpen, 0, {}};
  DWORD moved = 0;
  BOOL ok = FALSE;
  DWORD error = 0;
  const bool expired = watchdog_.Run(pipe.get(), [&] {
    ok = io(&moved);
    if (!ok)
      error = GetLastError();
  });
  if (ok)
    return {TransferStatus::Ok, moved, {}};
  if (expired)
    return {TransferStatus::Timeout, moved, {}};
  return {TransferStatusOf(error), moved, SystemErrorText(error)};
}

TransferResult WinPipeTransport::Write(std::span<const std::uint8_t> bytes) {
  return Transfer(OutPipe, [&](DWORD* moved) {
    return WriteFile(OutPipe.get(), bytes.data(), static_cast<DWORD>(bytes.size()), moved, nullptr);
  });
}

TransferResult WinPipeTransport::Read(std::span<std::uint8_t> bytes) {
  return Transfer(InPipe, [&](DWORD* moved) {
    return ReadFile(InPipe.get(), bytes.data(), static_cast<DWORD>(bytes.size()), moved, nullptr);
  });
}

}  // namespace orvane
