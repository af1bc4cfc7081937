#include "app/SettingsStore.h"

#include "app/IniFile.h"

namespace lumarind {

namespace {

constexpr std::string_view kAlbum = "album";
constexpr std::string_view kOption = "option";
constexpr std::string_view kInternet = "internet";

// A two-entry choice ("False", "True") can only select one of its entries.
int choiceIndex(int value)
{
    return value == 0 || value == 1 ? value : -1;
}

}  // namespace

void LoadSettings(Settings& fields, const std::string& settingsFile)
{
    const IniFile ini(settingsFile);
    AlbumSettings& album = fields.album;
    album.title = ini.ReadString(kAlbum, "title", album.title);
    album.width = ini.ReadString(kAlbum, "width", album.width);
    album.height = ini.ReadString(kAlbum, "heith", album.height);
    album.interval = ini.ReadString(kAlbum, "interval", album.interval);
    album.zoom = choiceIndex(ini.ReadInteger(kOption, "sf", album.zoom));
    album.shuffle = choiceIndex(ini.ReadInteger(kOption, "sj", album.shuffle));
    album.fade = choiceIndex(ini.ReadInteger(kOption, "dy", album.fade));
    fields.port = ini.ReadString(kInternet, "Port", fields.port);
    album.username = ini.ReadString(kInternet, "username", album.username);
    album.password = ini.ReadString(kInternet, "password", album.password);
    album.root = ini.ReadString(kInternet, "root", album.root);
    fields.active = ini.ReadBool(kOption, "active", fields.active);
    fields.tray = ini.ReadBool(kOption, "tray", fields.tray);
    album.log = ini.ReadBool(kInternet, "log", album.log);
    album.authentication = ini.ReadBool(kInternet, "authentication", album.authentication);
}

void SaveSettings(const Settings& fields, const std::string& settingsFile)
{
    IniFile ini(settingsFile);
    const AlbumSettings& album = fields.album;
    ini.WriteString(kAlbum, "title", album.title);
    ini.WriteString(kAlbum, "width", album.width);
    ini.WriteString(kAlbum, "heith", album.height);
    ini.WriteString(kAlbum, "interval", album.interval);
    ini.WriteInteger(kOption, "sf", album.zoom);
    ini.WriteInteger(kOption, "sj", album.shuffle);
    ini.WriteInteger(kOption, "dy", album.fade);
    ini.WriteString(kInternet, "Port", fields.port);
    ini.WriteString(kInternet, "username", album.username);
    ini.WriteString(kInternet, "password", album.password);
    ini.WriteString(kInternet, "root", album.root);
    ini.WriteBool(kInternet, "log", album.log);
    ini.WriteBool(kInternet, "authentication", album.authentication);
    ini.WriteBool(kOption, "active", fields.active);
    ini.WriteBool(kOption, "tray", fields.tray);
    ini.UpdateFile();
}

}  // namespace lumarind
