#pragma once

#include <string>

#include "album/AlbumPublisher.h"
#include "app/Settings.h"
#include "app/UserInterface.h"

namespace lumarind {

// The main window's behaviour without any widget: its fields, start-up,
// publishing and closing. The desktop window and the headless program both
// drive this one implementation.
class TfmHTTPServerMain : private AlbumPublisherHost {
public:
    TfmHTTPServerMain(UserInterface& ui, std::string settingsFile);
    TfmHTTPServerMain(const TfmHTTPServerMain&) = delete;
    TfmHTTPServerMain& operator=(const TfmHTTPServerMain&) = delete;

    Settings& fields() { return fields_; }
    const std::string& settingsFile() const { return settingsFile_; }
    AlbumPublisher& publisher() { return publisher_; }

    // Start-up: the settings file fills the fields.
    void LoadSettings();
    // Start-up: an empty root becomes the program's folder with a trailing "/".
    void FillEmptyRoot(const std::string& programFolder);
    // The one-shot start-up publish; later calls do nothing.
    void Timer1Timer();

    // Closing: the album files leave the root folder.
    void RemoveAlbum();
    // Closing: the fields go back into the settings file.
    void SaveSettings();

private:
    // AlbumPublisherHost
    void untickActive() override;
    void saveSettings() override { SaveSettings(); }
    std::optional<RootFolderChoice> chooseRootFolder(const std::string& startFolder) override;
    void setBusyCursor(bool busy) override { ui_.setBusyCursor(busy); }
    void showInformation(std::string_view text) override { ui_.showInformation(text); }

    UserInterface& ui_;
    std::string settingsFile_;
    Settings fields_;
    AlbumPublisher publisher_;
    bool timer1Enabled_ = true;
};

}  // namespace lumarind
