#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/Transport.h"

namespace orvane {

// One transfer with the programmer as a capture holds it: what was asked, and what came of it.
struct Exchange {
  bool read = false;               // from the IN endpoint, else to the OUT one
  std::size_t length = 0;          // bytes asked to move
  std::vector<std::uint8_t> data;  // written: the bytes sent; read: the bytes that came
  TransferStatus status = TransferStatus::Ok;
  std::size_t transferred = 0;  // bytes that moved
  std::string detail;           // the platform's words on a failure, when kept
};

struct CaptureExchanges {
  std::vector<Exchange> exchanges;
  std::string error;  // why the file could not be taken as a capture; empty when it could
  // (a capture of a run that never found the programmer holds no exchange, and is one)
};

// The programmer's transfers in a pcapng capture of usbmon records, in the order they were
// submitted: bulk transfers on endpoints 0x02 and 0x81 of the first device that has any (a
// capture of a whole bus holds other devices too); a transfer that never completed ends them.
CaptureExchanges ExchangesFromCapture(std::span<const std::uint8_t> file);

}  // namespace orvane
