#include "link/SystemTransport.h"

#include "link/usb/UsbTransport.h"

namespace orvane {

std::unique_ptr<Transport> MakeSystemTransport() {
  return std::make_unique<UsbTransport>();
}

}  // namespace orvane
