#include "link/Transport.h"

namespace orvane {

const char* TransferStatusText(TransferStatus status) {
  switch (status) {
    case TransferStatus::Ok:
      return "ok";
    case TransferStatus::Timeout:
      return "no answer within the time limit";
    case TransferStatus::NoDevice:
      return "the programmer is gone";
    case TransferStatus::NotOpen:
      return "the programmer is not open";
    case TransferStatus::Failed:
      return "transfer failed";
  }
  return "transfer failed";
}

}  // namespace orvane
