#pragma once

#include <signal.h>
#include <spawn.h>

namespace lumarind {

// Blocks SIGINT, SIGTERM and SIGHUP (a closed terminal) for the calling
// thread and every thread it starts later, so that they arrive only where the
// program waits for them (sigwait or a signalfd) and each closes the program
// the usual way; call it before any thread starts. Returns the three signals.
sigset_t BlockStopSignals();

// A write to a pipe whose reader has gone then fails with EPIPE instead of
// ending the program.
void IgnoreBrokenPipes();

// Attributes for posix_spawn under which a started program gets the signals a
// program normally starts with: none blocked and SIGPIPE at its default, not
// the stop signals blocked and broken pipes ignored as this program has them.
class SpawnSignalDefaults {
public:
    SpawnSignalDefaults();
    ~SpawnSignalDefaults();
    SpawnSignalDefaults(const SpawnSignalDefaults&) = delete;
    SpawnSignalDefaults& operator=(const SpawnSignalDefaults&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

}  // namespace lumarind
