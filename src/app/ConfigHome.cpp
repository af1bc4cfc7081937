#include "app/ConfigHome.h"

#include <cstdlib>

namespace lumarind {

std::string ConfigHome()
{
    // A relative $XDG_CONFIG_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config";
    return {};
}

}  // namespace lumarind
