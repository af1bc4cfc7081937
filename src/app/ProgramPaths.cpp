#include "app/ProgramPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "album/AlbumFiles.h"
#include "app/AppTexts.h"

namespace lumarind {

std::string ProgramFile()
{
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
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
    if (::access(programFolder.c_str(), W_OK) == 0)
        return TargetFile(programFolder, app_texts::kSettingsFileName);
    std::string configHome;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        configHome = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        configHome = std::string(home) + "/.config";
    else
        return TargetFile(programFolder, app_texts::kSettingsFileName);
    const std::string folder = configHome + "/" + std::string(app_texts::kSettingsFolderName);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return TargetFile(folder, app_texts::kSettingsFileName);
}

}  // namespace lumarind
