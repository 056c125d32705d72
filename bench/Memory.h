#pragma once

#include <string>

namespace orvane::bench {

// The peak resident size of this process so far (VmHWM), in KiB.
long OwnPeakKib();

// Runs one case in a fresh child process (this benchmark with --run) and returns the child's
// peak resident size in KiB, or -1 when it failed.
long PeakKibOfChild(const std::string& self, const std::string& name, const std::string& arg,
                    const std::string& out);

}  // namespace orvane::bench
