#pragma once

namespace lumarind {

// Runs the program with its window until the window closes (E&xit, the
// window's close button, the end of the desktop session, SIGINT, SIGTERM or
// SIGHUP).
// Returns the process's exit status.
int RunWindowed(int argc, char** argv);

}  // namespace lumarind
