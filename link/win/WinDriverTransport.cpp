#include "link/win/WinDriverTransport.h"

#include <algorithm>

namespace orvane {

bool IsWinUsbService(std::string_view service) {
  constexpr std::string_view name = "winusb";
  return std::equal(service.begin(), service.end(), name.begin(), name.end(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

WinDriverTransport::WinDriverTransport(std::unique_ptr<DeviceInterfaces> interfaces,
                                       WinUsbCalls winusb_calls, std::string fallback_path,
                                       std::chrono::milliseconds time_limit,
                                       std::chrono::milliseconds removal_notice)
    : pipes_(std::move(interfaces), std::move(fallback_path), time_limit),
      winusb_(time_limit, winusb_calls),
      removal_notice_(removal_notice) {}

OpenResult WinDriverTransport::Open() {
  const bool found = pipes_.FindProgrammer();
  on_winusb_ = found && IsWinUsbService(pipes_.FoundService);
  if (on_winusb_) {
    pipes_.Close();
    return winusb_.Open(pipes_.FoundPath.data());
  }
  winusb_.Close();
  OpenResult result = pipes_.OpenPipes(found);
  if (!found && !result.ok() && result.reason.empty())
    result.reason = NotPresentReason;
  return result;
}

TransferResult WinDriverTransport::Write(std::span<const std::uint8_t> bytes) {
  return CheckedForRemoval(
      on_winusb_ ? winusb_.Write(bytes) : pipes_.Write(bytes),
      [this] { return pipes_.FoundPathListed(); }, removal_notice_);
}

TransferResult WinDriverTransport::Read(std::span<std::uint8_t> bytes) {
  return CheckedForRemoval(
      on_winusb_ ? winusb_.Read(bytes) : pipes_.Read(bytes),
      [this] { return pipes_.FoundPathListed(); }, removal_notice_);
}

std::unique_ptr<TransferQueue> WinDriverTransport::StartQueue(std::size_t depth) {
  if (!on_winusb_)
    return nullptr;
  return WithRemovalCheck(
      winusb_.StartQueue(depth), [this] { return pipes_.FoundPathListed(); }, removal_notice_);
}

}  // namespace orvane
