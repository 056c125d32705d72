#pragma once

#include "cli/LineOutput.h"

namespace orvane {

// `orvane-cli backups`: the backups in the user's folder, newest first, one line each (with
// `json`, one JSON object each). The exit status: done, or failed when the index cannot be
// read (said on stderr) or the output could not be written.
int ListBackups(bool json, LineOutput& out);

}  // namespace orvane
