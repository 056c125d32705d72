#pragma once

#include <atomic>
#include <filesystem>

#include "gadget/FunctionFsDescriptors.h"
#include "gadget/GadgetServer.h"

namespace orvane {

// A file descriptor, closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// The programmer's function in a mounted FunctionFS: ep0 for the descriptors and the events,
// ep1 (bulk IN) and ep2 (bulk OUT) for the exchanges. The gadget may be bound to a device
// controller once this is made, not before: the function has no interface until then.
class FunctionFs final : public FunctionEndpoints {
 public:
  // Writes the descriptors and strings to `folder`/ep0 and opens the endpoint files. Throws
  // std::runtime_error naming the file and the system's reason.
  FunctionFs(const std::filesystem::path& folder, InterfaceLayout layout);

  long ReadOut(std::span<std::uint8_t> out) override;
  bool WriteIn(std::span<const std::uint8_t> bytes) override;
  void HaltOut() override;

  // Reads ep0's events until ep0 fails, on a thread of its own: every configuration the host
  // sets (the function enabled) adds one to `configurations`, and waiters are woken. Requests
  // the host sends to the interface are stalled: the programmer knows none.
  void HandleEvents(std::atomic<unsigned>& configurations);

 private:
  std::filesystem::path folder_;
  UniqueFd ep0_;
  UniqueFd in_;
  UniqueFd out_;  // none without the OUT endpoint
};

}  // namespace orvane
