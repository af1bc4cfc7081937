#pragma once

#include <string>

namespace lumarind {

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config; empty when neither is known.
std::string ConfigHome();

}  // namespace lumarind
