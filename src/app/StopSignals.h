#pragma once

#include <signal.h>

namespace lumarind {

// Blocks SIGINT and SIGTERM for the calling thread and every thread it starts
// later, so that they arrive only where the program waits for them (sigwait
// or a signalfd); call it before any thread starts. Returns the two signals.
sigset_t BlockStopSignals();

}  // namespace lumarind
