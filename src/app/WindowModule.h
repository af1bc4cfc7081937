#pragma once

namespace lumarind {

// The window lives in a module of its own (liblumarind-window.so), loaded only
// when the window is wanted: a headless program does not carry Qt and the
// libraries under it in its memory. Looks for the module beside the program,
// then in ../lib/lumarind/ as installed. Returns the exit status, or 1 with a
// message when the module cannot be loaded.
int RunWindowModule(int argc, char** argv);

}  // namespace lumarind
