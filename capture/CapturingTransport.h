#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/Pcapng.h"
#include "capture/Usbmon.h"
#include "link/Transport.h"
#include "platform/Clock.h"

namespace orvane {

// Any transport, with every transfer recorded as a USB monitor would see it: a submission and a
// completion on the programmer's bulk endpoint, stamped by the program's clock, in a pcapng file
// Wireshark and tshark dissect as USB. The transfers go on when the file fails (a full disk):
// the capture ends there, and `on_failure` hears why, once.
class CapturingTransport final : public Transport {
 public:
  CapturingTransport(std::unique_ptr<Transport> inner, std::unique_ptr<PcapngWriter> writer,
                     const Clock& clock, std::function<void(const std::string&)> on_failure);

  OpenResult Open() override { return inner_->Open(); }
  TransferResult Write(std::span<const std::uint8_t> bytes) override;
  TransferResult Read(std::span<std::uint8_t> bytes) override;

 private:
  // Records one side of a transfer: `data` is what the record carries.
  void Record(UsbmonRecord record, std::span<const std::uint8_t> data,
              const std::string& comment = {});
  UsbmonRecord Submission(std::uint8_t endpoint, std::size_t length);
  void RecordCompletion(UsbmonRecord record, const TransferResult& result,
                        std::span<const std::uint8_t> data);

  std::unique_ptr<Transport> inner_;
  std::unique_ptr<PcapngWriter> writer_;
  const Clock& clock_;
  std::function<void(const std::string&)> on_failure_;
  std::uint64_t next_urb_ = 1;
};

// A transport recorded into the file at `path` (UTF-8); or, with the reason the file could not
// be created, the transport as it was.
struct CaptureStart {
  std::unique_ptr<Transport> transport;
  std::string error;
};
CaptureStart StartCapture(std::unique_ptr<Transport> inner, const std::string& path,
                          const Clock& clock, std::function<void(const std::string&)> on_failure);

}  // namespace orvane
