#pragma once

#include <string>

namespace lumarind {

// The full path of the running executable.
std::string ProgramFile();
// The folder that holds it, without a trailing separator.
std::string ProgramFolder();
// vellisto.ini beside the executable while that folder is writable, as a
// portable copy keeps it; for a program installed where the user may not
// write, $XDG_CONFIG_HOME/lumarind/vellisto.ini (default ~/.config/lumarind),
// whose folder is made when missing.
std::string SettingsFile();
std::string SettingsFileFor(const std::string& programFolder);

// Where the user's own files live.
struct UserFolders {
    std::string home;        // empty when unknown
    std::string configHome;  // $XDG_CONFIG_HOME, else ~/.config; empty when unknown
};
UserFolders CurrentUserFolders();

// The album for a user who named no root folder: the program's folder while
// the user may write there (a portable copy, whose album lies beside it);
// otherwise the user's pictures folder, since an installed program's folder
// is no album and must not be published into or served.
std::string DefaultRootFolder(const std::string& programFolder);
// The user's pictures folder: XDG_PICTURES_DIR of user-dirs.dirs when it is a
// folder, else ~/Pictures when it exists, else the home folder; never a
// folder that holds the program, even further down (empty when only such
// folders are left).
std::string PicturesFolderFor(const UserFolders& user, const std::string& programFolder);

}  // namespace lumarind
