#include "capture/CapturingTransport.h"

#include <algorithm>
#include <limits>

namespace orvane {

namespace {

constexpr std::uint32_t UrbDirectionIn = 0x200;  // the kernel's URB_DIR_IN transfer flag

std::uint32_t Length32(std::size_t length) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(length, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

CapturingTransport::CapturingTransport(std::unique_ptr<Transport> inner,
                                       std::unique_ptr<PcapngWriter> writer, const Clock& clock,
                                       std::function<void(const std::string&)> on_failure)
    : inner_(std::move(inner)),
      writer_(std::move(writer)),
      clock_(clock),
      on_failure_(std::move(on_failure)) {}

void CapturingTransport::Record(UsbmonRecord record, std::span<const std::uint8_t> data,
                                const std::string& comment) {
  if (!writer_->ok())
    return;
  const std::chrono::microseconds time = clock_.CalendarTime();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  record.seconds = seconds.count();
  record.microseconds = static_cast<std::int32_t>((time - seconds).count());
  record.captured = Length32(data.size());
  record.flag_data = data.empty() ? static_cast<std::uint8_t>(record.endpoint & 0x80 ? '<' : '>')
                                  : std::uint8_t{0};
  if (!writer_->Append(time, EncodeUsbmonHeader(record), data, comment) && on_failure_)
    on_failure_(writer_->error());
}

UsbmonRecord CapturingTransport::Submission(std::uint8_t endpoint, std::size_t length) {
  UsbmonRecord record;
  record.urb_id = next_urb_++;
  record.type = 'S';
  record.endpoint = endpoint;
  record.status = UsbmonInProgress;
  record.length = Length32(length);
  record.xfer_flags = endpoint == ReadEndpoint ? UrbDirectionIn : 0;
  return record;
}

void CapturingTransport::RecordCompletion(UsbmonRecord record, const TransferResult& result,
                                          std::span<const std::uint8_t> data) {
  record.type = 'C';
  record.status = UsbmonStatus(result.status);
  record.length = Length32(result.transferred);
  Record(record, data, result.detail);
}

TransferResult CapturingTransport::Write(std::span<const std::uint8_t> bytes) {
  const UsbmonRecord submission = Submission(WriteEndpoint, bytes.size());
  Record(submission, bytes);
  const TransferResult result = inner_->Write(bytes);
  RecordCompletion(submission, result, {});
  return result;
}

TransferResult CapturingTransport::Read(std::span<std::uint8_t> bytes) {
  const UsbmonRecord submission = Submission(ReadEndpoint, bytes.size());
  Record(submission, {});
  const TransferResult result = inner_->Read(bytes);
  RecordCompletion(submission, result, bytes.first(std::min(result.transferred, bytes.size())));
  return result;
}

CaptureStart StartCapture(std::unique_ptr<Transport> inner, const std::string& path,
                          const Clock& clock, std::function<void(const std::string&)> on_failure) {
  auto writer = std::make_unique<PcapngWriter>(path);
  if (!writer->ok())
    return {std::move(inner), writer->error()};
  return {std::make_unique<CapturingTransport>(std::move(inner), std::move(writer), clock,
                                               std::move(on_failure)),
          {}};
}

}  // namespace orvane
