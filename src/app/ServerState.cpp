#include "app/ServerState.h"

#include "app/AppTexts.h"

namespace lumarind {

SwitchView SwitchViewOf(ServerState state)
{
    namespace texts = app_texts;
    const bool askedOn = state == ServerState::Starting || state == ServerState::Serving;
    // The button, the tray and "Browse" follow the server itself, which is
    // active from a successful start until a switch-off has ended it.
    const bool active = state == ServerState::Serving || state == ServerState::Stopping;
    SwitchView view;
    view.switchTicked = askedOn;
    view.settingsEnabled = state == ServerState::Off;
    view.startStopCaption = active ? texts::kInactiveCaption : texts::kActiveCaption;
    view.startStopPressed = active;
    view.trayHint = active ? texts::kTrayHintActive : texts::kTrayHintInactive;
    view.activeItemChecked = active;
    view.browseEnabled = active;
    return view;
}

}  // namespace lumarind
