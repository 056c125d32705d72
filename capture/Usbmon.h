#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "link/Transport.h"

namespace orvane {

// The programmer's two bulk endpoints as a USB monitor names them: OUT 2 (the write channel)
// and IN 1 (the read channel, with the direction bit).
inline constexpr std::uint8_t WriteEndpoint = 0x02;
inline constexpr std::uint8_t ReadEndpoint = 0x81;

// Wireshark's link types for Linux usbmon records: the whole 64-byte header, and its older
// 48-byte form (read, never written).
inline constexpr std::uint16_t LinkTypeUsbmon = 220;
inline constexpr std::uint16_t LinkTypeUsbmonShort = 189;
inline constexpr std::size_t UsbmonHeaderSize = 64;
inline constexpr std::size_t UsbmonShortHeaderSize = 48;

// One event of a USB request as Linux's usbmon reports it: its submission or its completion.
struct UsbmonRecord {
  std::uint64_t urb_id = 0;    // the same in a request's submission and completion
  char type = 'S';             // 'S' submitted, 'C' completed, 'E' failed to submit
  std::uint8_t xfer_type = 3;  // bulk
  std::uint8_t endpoint = WriteEndpoint;
  std::uint8_t device = 2;
  std::uint16_t bus = 1;
  std::uint8_t flag_data = 0;  // 0 when the record carries the data, '<' or '>' when not
  std::int64_t seconds = 0;
  std::int32_t microseconds = 0;
  std::int32_t status = 0;     // 0, or a negative Linux errno
  std::uint32_t length = 0;    // asked for (submission) or moved (completion)
  std::uint32_t captured = 0;  // bytes of data after the header
  std::uint32_t xfer_flags = 0;
};

// The 64-byte header of a record, little-endian (the byte order the capture's section states).
std::vector<std::uint8_t> EncodeUsbmonHeader(const UsbmonRecord& record);

// The header at the start of `bytes` (64 or, for the older link type, 48 bytes) in the given
// byte order; nothing when too short.
std::optional<UsbmonRecord> DecodeUsbmonHeader(std::span<const std::uint8_t> bytes,
                                               std::size_t header_size, bool big_endian);

// A transfer's result as usbmon's status: 0 or the negative Linux errno a kernel reports
// (-ETIMEDOUT, -ENODEV, -EPIPE, -EBADF), and back.
std::int32_t UsbmonStatus(TransferStatus status);
TransferStatus TransferStatusOf(std::int32_t usbmon_status);

// The status of a submission that has not completed yet (-EINPROGRESS).
inline constexpr std::int32_t UsbmonInProgress = -115;

}  // namespace orvane
