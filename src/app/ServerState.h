#pragma once

#include <string_view>

namespace lumarind {

// Where the album server's switch stands. Starting and Stopping last while a
// switch runs; a switch-off whose connection threads did not end in time is
// left Stopping, with the server still active.
enum class ServerState { Off, Starting, Serving, Stopping };

// The switch as a window shows it in each state.
struct SwitchView {
    bool switchTicked = false;     // "&Activate": the switch asks for the server on
    bool settingsEnabled = false;  // port, authentication, log and sessions controls
    std::string_view startStopCaption;
    bool startStopPressed = false;
    std::string_view trayHint;
    bool activeItemChecked = false;  // tray item "Active"
    bool browseEnabled = false;      // tray item "Browse"
};

SwitchView SwitchViewOf(ServerState state);

}  // namespace lumarind
