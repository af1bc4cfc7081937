#include "app/ProgramPaths.h"

#include <unistd.h>

#include <filesystem>

#include "album/AlbumFiles.h"
#include "app/AppTexts.h"
#include "app/ConfigHome.h"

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
    const std::string configHome = ConfigHome();
    if (configHome.empty())
        return TargetFile(programFolder, app_texts::kSettingsFileName);
    const std::string folder = configHome + "/" + std::string(app_texts::kSettingsFolderName);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return TargetFile(folder, app_texts::kSettingsFileName);
}

}  // namespace lumarind
