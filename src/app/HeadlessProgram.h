#pragma once

#include "app/ProgramOptions.h"

namespace lumarind {

// Runs the program without a window until SIGINT, SIGTERM or SIGHUP, then closes as
// the window does. Returns the process's exit status.
int RunHeadless(const ProgramOptions& options);

}  // namespace lumarind
