#pragma once

#include <string>

namespace lumarind {

// Opens a web address, a file or a script the way the desktop does
// (xdg-open), without waiting for it; whether that worked is not looked at.
void ShellOpen(const std::string& target);

}  // namespace lumarind
