#pragma once

#include <string>

namespace orvane::bench {

// The peak resident size of this process so far (VmHWM), in KiB.
long OwnPeakKib();

// The bytes this process has read through read(2) and its kin so far (rchar), or -1.
long long OwnReadBytes();

// What one case cost its process.
struct ChildCost {
  long peak_kib = -1;         // peak resident size
  long long read_bytes = -1;  // bytes read by the case itself (not the start-up)
};

// Runs one case in a fresh child process (this benchmark with --run); -1s when it failed.
ChildCost CostOfChild(const std::string& self, const std::string& name, const std::string& arg,
                      const std::string& out);

}  // namespace orvane::bench
