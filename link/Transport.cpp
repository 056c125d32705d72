#include "link/Transport.h"

#include <string>

namespace orvane {

std::string TransferStatusText(TransferStatus status) {
  switch (status) {
    case TransferStatus::Ok:
      return "ok";
    case TransferStatus::Timeout:
      return "the programmer did not answer within " +
             std::to_string(
                 std::chrono::duration_cast<std::chrono::seconds>(TransferTimeLimit).count()) +
             " s";
    case TransferStatus::NoDevice:
      return "the programmer is gone";
    case TransferStatus::NotOpen:
      return "the programmer is not open";
    case TransferStatus::Failed:
      return "the system reported an error";
  }
  return "the system reported an error";
}

}  // namespace orvane
