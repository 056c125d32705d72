#include "link/SystemTransport.h"

namespace orvane {

namespace {

// Stands in where this build has no way to reach a real programmer: it is never found.
class NoTransport final : public Transport {
 public:
  OpenResult Open() override { return {}; }
  TransferResult Write(std::span<const std::uint8_t>) override {
    return {TransferStatus::NotOpen, 0, {}};
  }
  TransferResult Read(std::span<std::uint8_t>) override { return {TransferStatus::NotOpen, 0, {}}; }
};

}  // namespace

std::unique_ptr<Transport> MakeSystemTransport() {
  return std::make_unique<NoTransport>();
}

}  // namespace orvane
