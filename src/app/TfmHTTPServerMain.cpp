#include "app/TfmHTTPServerMain.h"

#include "album/AlbumFiles.h"
#include "app/SettingsStore.h"

namespace lumarind {

TfmHTTPServerMain::TfmHTTPServerMain(UserInterface& ui, std::string settingsFile)
    : ui_(ui), settingsFile_(std::move(settingsFile)), publisher_(fields_.album, *this)
{
}

void TfmHTTPServerMain::LoadSettings()
{
    lumarind::LoadSettings(fields_, settingsFile_);
}

void TfmHTTPServerMain::FillEmptyRoot(const std::string& programFolder)
{
    if (fields_.album.root.empty())
        fields_.album.root = programFolder == "/" ? programFolder : programFolder + "/";
}

void TfmHTTPServerMain::Timer1Timer()
{
    if (!timer1Enabled_)
        return;
    timer1Enabled_ = false;
    publisher_.PublishAlbum();
}

void TfmHTTPServerMain::RemoveAlbum()
{
    RemoveAlbumFiles(fields_.album.root);
}

void TfmHTTPServerMain::SaveSettings()
{
    lumarind::SaveSettings(fields_, settingsFile_);
}

void TfmHTTPServerMain::untickActive()
{
    // The server and its switch join with the HTTP engine; until then there is
    // nothing running to switch off.
}

std::optional<RootFolderChoice> TfmHTTPServerMain::chooseRootFolder(const std::string& startFolder)
{
    return ui_.chooseRootFolder(startFolder);
}

}  // namespace lumarind
