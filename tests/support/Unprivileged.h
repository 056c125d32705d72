#pragma once

namespace orvane::testing {

// Permission bits stop no read or write of root's, so a test of what they stop proves nothing
// as root (CI runs as root). Called by such a test when it finds that this user is not stopped:
// as root, runs the current test again in a child process as user nobody (a copy of this
// executable in a folder of its own, with a temporary folder that user owns), reports the
// child's output and records a failure unless the child ran the test and it passed. Returns
// true when the test ran so; false when it cannot (not root, no user nobody, Windows): the
// caller then skips.
bool RanAsUnprivilegedUser();

}  // namespace orvane::testing
