#include "capture/Usbmon.h"

namespace orvane {

namespace {

// Linux's errno numbers: a capture holds them whatever system wrote it.
constexpr std::int32_t LinuxEbadf = 9;
constexpr std::int32_t LinuxEnodev = 19;
constexpr std::int32_t LinuxEpipe = 32;
constexpr std::int32_t LinuxEshutdown = 108;
constexpr std::int32_t LinuxEtimedout = 110;

template <typename T>
void Put(std::span<std::uint8_t> out, std::size_t offset, T value) {
  const auto bits = static_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i)
    out[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

template <typename T>
T Get(std::span<const std::uint8_t> in, std::size_t offset, bool big_endian) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    const std::size_t at = big_endian ? offset + i : offset + sizeof(T) - 1 - i;
    bits = (bits << 8) | in[at];
  }
  return static_cast<T>(bits);
}

}  // namespace

std::array<std::uint8_t, UsbmonHeaderSize> EncodeUsbmonHeader(const UsbmonRecord& record) {
  std::array<std::uint8_t, UsbmonHeaderSize> out{};
  Put(out, 0, record.urb_id);
  out[8] = static_cast<std::uint8_t>(record.type);
  out[9] = record.xfer_type;
  out[10] = record.endpoint;
  out[11] = record.device;
  Put(out, 12, record.bus);
  out[14] = '-';  // no setup packet: bulk transfers have none
  out[15] = record.flag_data;
  Put(out, 16, record.seconds);
  Put(out, 24, record.microseconds);
  Put(out, 28, record.status);
  Put(out, 32, record.length);
  Put(out, 36, record.captured);
  // 40..47 the setup packet, 48 the interval, 52 the start frame: none for bulk.
  Put(out, 56, record.xfer_flags);
  // 60: no isochronous descriptors.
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
