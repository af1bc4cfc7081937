#include "app/SettingsStore.h"

#include "app/IniFile.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace {

constexpr std::string_view kAlbum = "album";
constexpr std::string_view kOption = "option";
constexpr std::string_view kInternet = "internet";
constexpr std::string_view kRouterKey = "router";

// A two-entry choice ("False", "True") can only select one of its entries.
int choiceIndex(int value)
{
    return value == 0 || value == 1 ? value : -1;
}

constexpr std::string_view kClassicPage = "classic";
constexpr std::string_view kGalleryPage = "gallery";

// Anything but "gallery" keeps the page every album had before.
AlbumPage albumPageOf(const std::string& text)
{
    return SameText(text, kGalleryPage) ? AlbumPage::Gallery : AlbumPage::Classic;
}

bool HasValue(const IniFile& ini, std::string_view section, std::string_view key)
{
    return !ini.ReadString(section, key, "").empty();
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
    album.page = albumPageOf(ini.ReadString(kAlbum, "page", kClassicPage));
    fields.port = ini.ReadString(kInternet, "Port", fields.port);
    album.username = ini.ReadString(kInternet, "username", album.username);
    album.password = ini.ReadString(kInternet, "password", album.password);
    album.root = ini.ReadString(kInternet, "root", album.root);
    fields.active = ini.ReadBool(kOption, "active", fields.active);
    fields.tray = ini.ReadBool(kOption, "tray", fields.tray);
    album.log = ini.ReadBool(kInternet, "log", album.log);
    album.authentication = ini.ReadBool(kInternet, "authentication", album.authentication);
    fields.openRouterPort = ini.ReadBool(kInternet, kRouterKey, fields.openRouterPort);
    fields.https = ini.ReadBool(kInternet, "https", fields.https);
    fields.certificate = ini.ReadString(kInternet, "certificate", fields.certificate);
    fields.key = ini.ReadString(kInternet, "key", fields.key);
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
    // A file that never chose a page keeps the layout it always had.
    if (album.page == AlbumPage::Gallery || HasValue(ini, kAlbum, "page"))
        ini.WriteString(kAlbum, "page", album.page == AlbumPage::Gallery ? kGalleryPage : kClassicPage);
    ini.WriteString(kInternet, "Port", fields.port);
    ini.WriteString(kInternet, "username", album.username);
    ini.WriteString(kInternet, "password", album.password);
    ini.WriteString(kInternet, "root", album.root);
    ini.WriteBool(kInternet, "log", album.log);
    ini.WriteBool(kInternet, "authentication", album.authentication);
    // Like the page: keys the file never had are written once they matter.
    if (fields.openRouterPort || HasValue(ini, kInternet, kRouterKey))
        ini.WriteBool(kInternet, kRouterKey, fields.openRouterPort);
    if (fields.https || HasValue(ini, kInternet, "https"))
        ini.WriteBool(kInternet, "https", fields.https);
    if (!fields.certificate.empty() || HasValue(ini, kInternet, "certificate"))
        ini.WriteString(kInternet, "certificate", fields.certificate);
    if (!fields.key.empty() || HasValue(ini, kInternet, "key"))
        ini.WriteString(kInternet, "key", fields.key);
    ini.WriteBool(kOption, "active", fields.active);
    ini.WriteBool(kOption, "tray", fields.tray);
    ini.UpdateFile();
}

}  // namespace lumarind
