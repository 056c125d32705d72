#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "link/Transport.h"
#include "link/win/WinPipeTransport.h"
#include "link/win/WinUsbTransport.h"

namespace orvane {

// Why nothing was reached when no programmer is present at all.
inline constexpr char NotPresentReason[] =
    "No Orvane programmer (USB 03EB:0004) is present: looked for the vendor driver's pipes and "
    "for the WinUSB driver.";

// True for the service name of Microsoft's generic driver, in any letter case.
bool IsWinUsbService(std::string_view service);

// The programmer through the driver its device is bound to. The search is the pipe backend's;
// a programmer whose driver service is WinUSB is reached through WinUSB, any other (the vendor
// driver's, or none named) through the vendor driver's pipes, as is the fallback path when
// nothing was found.
class WinDriverTransport final : public Transport {
 public:
  // After a failed transfer, the enumeration is asked for up to `removal_notice` whether the
  // programmer is still present (see CheckedForRemoval).
  explicit WinDriverTransport(std::unique_ptr<DeviceInterfaces> interfaces,
                              WinUsbCalls winusb_calls = {},
                              std::string fallback_path = FallbackPath,
                              std::chrono::milliseconds time_limit = TransferTimeLimit,
                              std::chrono::milliseconds removal_notice = RemovalNoticeTime);

  OpenResult Open() override;
  TransferResult Write(std::span<const std::uint8_t> bytes) override;
  TransferResult Read(std::span<std::uint8_t> bytes) override;
  // WinUSB's overlapped requests; the vendor driver's pipes go one exchange at a time.
  std::unique_ptr<TransferQueue> StartQueue(std::size_t depth) override;

  // Which backend the last Open chose.
  bool on_winusb() const { return on_winusb_; }
  WinPipeTransport& pipes() { return pipes_; }

 private:
  WinPipeTransport pipes_;
  WinUsbTransport winusb_;
  std::chrono::milliseconds removal_notice_;
  bool on_winusb_ = false;
};

}  // namespace orvane
