#include "link/Transport.h"

#include <cstdint>
#include <string>
#include <thread>

namespace orvane {

TransferResult CheckedForRemoval(TransferResult result, const std::function<bool()>& listed,
                                 std::chrono::milliseconds notice) {
  if (result.status != TransferStatus::Failed && result.status != TransferStatus::Timeout)
    return result;
  constexpr std::chrono::milliseconds step{50};
  const std::int64_t looks =
      result.status == TransferStatus::Timeout ? 1 : 1 + static_cast<std::int64_t>(notice / step);
  for (std::int64_t look = 0; look < looks; ++look) {
    if (look > 0)
      std::this_thread::sleep_for(step);
    if (!listed())
      return {TransferStatus::NoDevice, result.transferred, {}};
  }
  return result;
}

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
