#include "link/SystemTransport.h"
#include "link/win/WinPipeTransport.h"

namespace orvane {

std::unique_ptr<Transport> MakeSystemTransport() {
  return std::make_unique<WinPipeTransport>(std::make_unique<SetupApiInterfaces>());
}

}  // namespace orvane
