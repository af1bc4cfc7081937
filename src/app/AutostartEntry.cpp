#include "app/AutostartEntry.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "album/FileIO.h"
#include "app/AppTexts.h"
#include "app/IniFile.h"
#include "app/ProgramPaths.h"
#include "tcp/TextUtil.h"

namespace lumarind {

namespace {
constexpr std::string_view kDefaultConfigDirs = "/etc/xdg";
constexpr std::string_view kDesktopSection = "Desktop Entry";
constexpr std::string_view kExecKey = "Exec";
}  // namespace

AutostartEntry::AutostartEntry(std::string autostartFolder, std::string programFile)
    : folder_(std::move(autostartFolder)),
      file_(folder_ + "/" + std::string(app_texts::kAutostartFileName)),
      programFile_(std::move(programFile))
{
}

AutostartEntry AutostartEntry::ForThisProgram()
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string first = dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : "";
    if (first.empty())
        first = kDefaultConfigDirs;
    return AutostartEntry(first + "/autostart", ProgramFile());
}

// Creates the folder when missing; false when the user may not change it.
bool AutostartEntry::openForWriting() const
{
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (::access(folder_.c_str(), W_OK) != 0)
        return false;
    return ::access(file_.c_str(), F_OK) != 0 || ::access(file_.c_str(), W_OK) == 0;
}

bool AutostartEntry::Read() const
{
    return openForWriting() && !IniFile(file_).ReadString(kDesktopSection, kExecKey, "").empty();
}

void AutostartEntry::Write(bool ticked) const
{
    if (!ticked) {
        ::unlink(file_.c_str());
        return;
    }
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Lumarind\n"
                              "Comment=Personal photo-album web server\n"
                              "Exec=" + ExecValue(programFile_) + "\n"
                              "Terminal=false\n";
    const EAutostartException refused(Format(app_texts::kFailedToSetData, {app_texts::kRunValueName}));
    if (!openForWriting())
        throw refused;
    try {
        ReplaceFile(file_, std::span<const char>(entry));
    } catch (const ECreateFileError&) {
        throw refused;
    }
}

std::string AutostartEntry::ExecValue(const std::string& programFile)
{
    std::string argument = programFile;
    if (programFile.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos) {
        argument = "\"";
        for (const char c : programFile) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                argument += '\\';
            argument += c;
        }
        argument += '"';
    }
    // Field codes start with "%", and the file format escapes "\" and line breaks.
    std::string value;
    for (const char c : argument) {
        if (c == '%')
            value += "%%";
        else if (c == '\\')
            value += "\\\\";
        else if (c == '\n')
            value += "\\n";
        else
            value += c;
    }
    return value;
}

}  // namespace lumarind
