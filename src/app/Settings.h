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
    bool https = false;       // "Use HTTPS"
    // The server's certificate and key (PEM files); without a certificate
    // the program makes its own (app/HttpsSetup.h).
    std::string certificate;
    std::string key;
};

}  // namespace lumarind
