#include "app/ProgramPaths.h"

#include <filesystem>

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
    const std::string folder = ProgramFolder();
    return folder == "/" ? "/" + std::string(app_texts::kSettingsFileName)
                         : folder + "/" + std::string(app_texts::kSettingsFileName);
}

}  // namespace lumarind
