#pragma once

#include <string>
#include <utility>
#include <vector>

#include "link/win/DeviceInterfaces.h"

namespace orvane::testing {

// Device paths as the system spells them: another device's, and two programmers'.
inline const std::string OtherPath =
    "\\\\?\\usb#vid_046d&pid_c52b#5&1a2b#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
inline const std::string FirstPath =
    "\\\\?\\usb#vid_03eb&pid_0004#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
inline const std::string SecondPath =
    "\\\\?\\usb#vid_03eb&pid_0004#0002#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// One device interface as a test lists it; a bare path names no driver service.
struct Listing {
  Listing(std::string path_, std::string service_ = {})  // NOLINT: a bare path converts
      : path(std::move(path_)), service(std::move(service_)) {}
  std::string path;
  std::string service;
};

// The enumeration as a test lists it (and may change between opens); counts the interfaces the
// search looked at.
class ListedInterfaces final : public DeviceInterfaces {
 public:
  ListedInterfaces(std::vector<Listing> listings_, int& visited)
      : listings(std::move(listings_)), visited_(visited) {}
  void Enumerate(const std::function<bool(const DeviceInterface& found)>& visit) override {
    for (const auto& listing : listings) {
      ++visited_;
      if (!visit({listing.path, listing.service}))
        return;
    }
  }

  std::vector<Listing> listings;

 private:
  int& visited_;
};

}  // namespace orvane::testing
