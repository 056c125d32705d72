#include "capture/Usbmon.h"

#include "capture/ByteOrder.h"

namespace orvane {

namespace {

// Linux's errno numbers: a capture holds them whatever system wrote it.
constexpr std::int32_t LinuxEbadf = 9;
constexpr std::int32_t LinuxEnodev = 19;
constexpr std::int32_t LinuxEpipe = 32;
constexpr std::int32_t LinuxEshutdown = 108;
constexpr std::int32_t LinuxEtimedout = 110;

// The field of type T at `offset`; the caller has checked the header's length.
template <typename T>
T Get(std::span<const std::uint8_t> in, std::size_t offset, bool big_endian) {
  return static_cast<T>(*ReadNumber(in, offset, sizeof(T), big_endian));
}

}  // namespace

std::vector<std::uint8_t> EncodeUsbmonHeader(const UsbmonRecord& record) {
  std::vector<std::uint8_t> out;
  out.reserve(UsbmonHeaderSize);
  AppendLittle(out, record.urb_id, 8);
  out.push_back(static_cast<std::uint8_t>(record.type));
  out.push_back(record.xfer_type);
  out.push_back(record.endpoint);
  out.push_back(record.device);
  AppendLittle(out, record.bus, 2);
  out.push_back('-');  // no setup packet: bulk transfers have none
  out.push_back(record.flag_data);
  AppendLittle(out, static_cast<std::uint64_t>(record.seconds), 8);
  AppendLittle(out, static_cast<std::uint32_t>(record.microseconds), 4);
  AppendLittle(out, static_cast<std::uint32_t>(record.status), 4);
  AppendLittle(out, record.length, 4);
  AppendLittle(out, record.captured, 4);
  // The setup packet, the interval and the start frame: none for bulk.
  AppendLittle(out, 0, 8);
  AppendLittle(out, 0, 4);
  AppendLittle(out, 0, 4);
  AppendLittle(out, record.xfer_flags, 4);
  AppendLittle(out, 0, 4);  // no isochronous descriptors
  return out;
}

std::optional<UsbmonRecord> DecodeUsbmonHeader(std::span<const std::uint8_t> bytes,
                                               std::size_t header_size, bool big_endian) {
  if (bytes.size() < header_size || header_size < UsbmonShortHeaderSize)
    return std::nullopt;
  UsbmonRecord record;
  record.urb_id = Get<std::uint64_t>(bytes, 0, big_endian);
  record.type = static_cast<char>(bytes[8]);
  record.xfer_type = bytes[9];
  record.endpoint = bytes[10];
  record.device = bytes[11];
  record.bus = Get<std::uint16_t>(bytes, 12, big_endian);
  record.flag_data = bytes[15];
  record.seconds = Get<std::int64_t>(bytes, 16, big_endian);
  record.microseconds = Get<std::int32_t>(bytes, 24, big_endian);
  record.status = Get<std::int32_t>(bytes, 28, big_endian);
  record.length = Get<std::uint32_t>(bytes, 32, big_endian);
  record.captured = Get<std::uint32_t>(bytes, 36, big_endian);
  if (header_size >= UsbmonHeaderSize)
    record.xfer_flags = Get<std::uint32_t>(bytes, 56, big_endian);
  return record;
}

std::int32_t UsbmonStatus(TransferStatus status) {
  switch (status) {
    case TransferStatus::Ok:
      return 0;
    case TransferStatus::Timeout:
      return -LinuxEtimedout;
    case TransferStatus::NoDevice:
      return -LinuxEnodev;
    case TransferStatus::NotOpen:
      return -LinuxEbadf;
    case TransferStatus::Failed:
      return -LinuxEpipe;
  }
  return -LinuxEpipe;
}

TransferStatus TransferStatusOf(std::int32_t usbmon_status) {
  switch (-static_cast<std::int64_t>(usbmon_status)) {
    case 0:
      return TransferStatus::Ok;
    case LinuxEtimedout:
      return TransferStatus::Timeout;
    case LinuxEnodev:
    case LinuxEshutdown:  // the host controller's port went away
      return TransferStatus::NoDevice;
    case LinuxEbadf:
      return TransferStatus::NotOpen;
    default:
      return TransferStatus::Failed;
  }
}

}  // namespace orvane
