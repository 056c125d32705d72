#pragma once

#include <optional>
#include <string>
#include <vector>

#include "capture/Exchanges.h"
#include "link/Transport.h"

namespace orvane {

// The programmer played back from a capture: each transfer is answered by the capture's next
// exchange, and must be the one the capture holds (the same endpoint, the same length, for a
// write the same bytes). At the first that is not, the replay stops: that transfer and every
// later one fail, and difference() tells how they parted.
class ReplayTransport final : public Transport {
 public:
  explicit ReplayTransport(std::vector<Exchange> exchanges) : exchanges_(std::move(exchanges)) {}

  // A capture with no exchange is a programmer that was not found.
  OpenResult Open() override;
  TransferResult Write(std::span<const std::uint8_t> bytes) override;
  TransferResult Read(std::span<std::uint8_t> bytes) override;

  // How the commands' transfers parted from the capture, in a user's words: the first that
  // differed, or, when all matched, the capture's exchanges the commands never reached.
  std::optional<std::string> difference() const;
  std::size_t exchanges() const { return exchanges_.size(); }
  std::size_t replayed() const { return next_; }

 private:
  // The capture's answer to the command's transfer, or the failure of a transfer that differs.
  const Exchange* Next(bool read, std::span<const std::uint8_t> written, std::size_t length);
  TransferResult Parted() const;

  std::vector<Exchange> exchanges_;
  std::size_t next_ = 0;
  std::optional<std::string> difference_;
};

}  // namespace orvane
