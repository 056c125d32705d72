#include "link/SystemTransport.h"
#include "link/win/WinDriverTransport.h"

namespace orvane {

std::unique_ptr<Transport> MakeSystemTransport() {
  return std::make_unique<WinDriverTransport>(std::make_unique<SetupApiInterfaces>());
}

}  // namespace orvane
