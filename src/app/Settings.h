#pragma once

#include <string>

#include "album/AlbumSettings.h"
#include "app/AppTexts.h"

namespace lumarind {

// The settings the settings file keeps, at their design-time values.
struct Settings {
    AlbumSettings album;
    std::string port{kDefaultPortText};  // "Port:"
    bool active = false;      // "Active the album server while running"
    bool tray = false;        // "Minimize to system tray while running"
    bool openRouterPort = false;  // "Open the port on my router"
};

}  // namespace lumarind
