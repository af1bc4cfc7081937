#pragma once

#include <signal.h>

namespace lumarind {

// Blocks SIGINT, SIGTERM and SIGHUP (a closed terminal) for the calling
// thread and every thread it starts later, so that they arrive only where the
// program waits for them (sigwait or a signalfd) and each closes the program
// the usual way; call it before any thread starts. Returns the three signals.
sigset_t BlockStopSignals();

// A write to a pipe whose reader has gone then fails with EPIPE instead of
// ending the program.
void IgnoreBrokenPipes();

}  // namespace lumarind
