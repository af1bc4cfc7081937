#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumarind {

// What the root-folder chooser returns when the user confirms.
struct RootFolderChoice {
    std::string selectedDir;
    bool includeSubdirs = true;
};

// The parts of the album service that publishing uses: the server switch, the
// settings file, the chooser, the cursor and message boxes. The service
// provides them; tests provide their own.
class AlbumPublisherHost {
public:
    virtual ~AlbumPublisherHost() = default;

    // Switches the server off when it runs.
    virtual void switchOff() = 0;
    virtual void saveSettings() = 0;
    // Opens the chooser at `startFolder`; nothing when the user cancels.
    virtual std::optional<RootFolderChoice> chooseRootFolder(const std::string& startFolder) = 0;
    virtual void setBusyCursor(bool busy) = 0;
    // A message box with the application's title and an information icon.
    virtual void showInformation(std::string_view text) = 0;
    // Why the start-up publish left the album incomplete; nobody hears it
    // unless the host wants to.
    virtual void publishFailed(std::string_view /*reason*/) {}
};

}  // namespace lumarind
