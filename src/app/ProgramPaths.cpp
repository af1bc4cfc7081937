#include "app/ProgramPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "album/AlbumFiles.h"
#include "app/AppTexts.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace fs = std::filesystem;

namespace {

bool writable(const std::string& folder)
{
    return ::access(folder.c_str(), W_OK) == 0;
}

bool isFolder(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

// Whether `inner` is `outer` or lies somewhere below it.
bool holds(const std::string& outer, const std::string& inner)
{
    std::error_code error;
    const fs::path outerPath = fs::weakly_canonical(outer, error);
    if (error)
        return false;
    for (fs::path path = fs::weakly_canonical(inner, error); !error && !path.empty(); path = path.parent_path()) {
        if (path == outerPath)
            return true;
        if (path == path.root_path())
            break;
    }
    return false;
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The value of `key` in a user-dirs.dirs file: lines KEY="$HOME/name" or
// KEY="/absolute/path", # starting a comment. The file is read by the shell,
// so the last line for a key counts.
std::optional<std::string> userDirectory(const UserFolders& user, std::string_view key)
{
    if (user.configHome.empty())
        return std::nullopt;
    std::ifstream file(TargetFile(user.configHome, app_texts::kUserDirsFile));
    constexpr std::string_view kHomeVariable = "$HOME";
    std::optional<std::string> found;
    std::string line;
    while (std::getline(file, line)) {
        const std::string_view text = Trim(line);
        if (text.empty() || text.front() == '#')
            continue;
        const auto equals = text.find('=');
        if (equals == std::string_view::npos || Trim(text.substr(0, equals)) != key)
            continue;
        std::string_view value = Trim(text.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.starts_with(kHomeVariable)) {
            const std::string_view rest = value.substr(kHomeVariable.size());
            if (user.home.empty() || !(rest.empty() || rest.front() == '/'))
                continue;
            found = withoutTrailingSlashes(user.home + std::string(rest));
        } else if (value.starts_with('/')) {
            found = withoutTrailingSlashes(std::string(value));
        }
    }
    return found;
}

}  // namespace

std::string ProgramFile()
{
    std::error_code error;
    const auto path = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string ProgramFolder()
{
    const std::string file = ProgramFile();
    const auto slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

std::string SettingsFile()
{
    return SettingsFileFor(ProgramFolder());
}

std::string SettingsFileFor(const std::string& programFolder)
{
    if (writable(programFolder))
        return TargetFile(programFolder, app_texts::kSettingsFileName);
    const std::string configHome = CurrentUserFolders().configHome;
    if (configHome.empty())
        return TargetFile(programFolder, app_texts::kSettingsFileName);
    const std::string folder = TargetFile(configHome, app_texts::kSettingsFolderName);
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return TargetFile(folder, app_texts::kSettingsFileName);
}

UserFolders CurrentUserFolders()
{
    UserFolders user;
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        user.home = withoutTrailingSlashes(home);
    else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir == '/')
        user.home = withoutTrailingSlashes(entry->pw_dir);
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        user.configHome = withoutTrailingSlashes(xdg);
    else if (!user.home.empty())
        user.configHome = user.home + "/.config";
    return user;
}

std::string DefaultRootFolder(const std::string& programFolder)
{
    if (writable(programFolder))
        return programFolder;
    return PicturesFolderFor(CurrentUserFolders(), programFolder);
}

std::string PicturesFolderFor(const UserFolders& user, const std::string& programFolder)
{
    std::vector<std::string> candidates;
    if (auto named = userDirectory(user, app_texts::kPicturesDirKey))
        candidates.push_back(std::move(*named));
    if (!user.home.empty()) {
        candidates.push_back(TargetFile(user.home, app_texts::kPicturesFolderName));
        candidates.push_back(user.home);
    }
    for (const std::string& folder : candidates)
        if (isFolder(folder) && !holds(folder, programFolder))
            return folder;
    // A home that does not exist yet is still the right place to name: the
    // switch then says that it is missing.
    if (!user.home.empty() && !holds(user.home, programFolder))
        return user.home;
    return {};
}

}  // namespace lumarind
