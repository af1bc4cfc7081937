#include "app/AutostartEntry.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "album/FileIO.h"
#include "app/AppTexts.h"
#include "app/IniFile.h"
#include "app/ProgramPaths.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace {
constexpr std::string_view kDefaultConfigDirs = "/etc/xdg";
constexpr std::string_view kAutostartFolder = "/autostart";
constexpr std::string_view kDesktopSection = "Desktop Entry";
constexpr std::string_view kExecKey = "Exec";
constexpr std::string_view kHiddenKey = "Hidden";
constexpr std::string_view kTrue = "true";

// What one entry tells the desktop at login.
struct EntryState {
    bool present = false;
    bool starts = false;
    std::string exec;
};

EntryState readEntry(const IniFile& entry)
{
    std::string exec = entry.ReadString(kDesktopSection, kExecKey, "");
    const bool hidden = entry.ReadString(kDesktopSection, kHiddenKey, "") == kTrue;
    return {true, !hidden && !exec.empty(), std::move(exec)};
}

EntryState readEntry(const std::string& file)
{
    if (::access(file.c_str(), F_OK) != 0)
        return {};
    return readEntry(IniFile(file));
}

std::string entryText(const std::string& exec, bool hidden)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Lumarind\n"
           "Comment=Personal photo-album web server\n"
           "Exec=" + exec + "\n"
           "Terminal=false\n" +
           (hidden ? "Hidden=true\n" : "");
}

// Writes the entry, its folder made when missing; false when refused.
bool writeEntry(const std::string& folder, const std::string& file, const std::string& text)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    try {
        ReplaceFile(file, std::span<const char>(text));
        return true;
    } catch (const ECreateFileError&) {
        return false;
    }
}
}  // namespace

AutostartEntry::AutostartEntry(std::string machineFolder, std::string programFile, std::string userFolder)
    : folder_(std::move(machineFolder)),
      file_(folder_ + "/" + std::string(app_texts::kAutostartFileName)),
      userFolder_(std::move(userFolder)),
      userFile_(userFolder_.empty() ? "" : userFolder_ + "/" + std::string(app_texts::kAutostartFileName)),
      programFile_(std::move(programFile))
{
}

AutostartEntry AutostartEntry::ForThisProgram()
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string first = dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : "";
    if (first.empty())
        first = kDefaultConfigDirs;
    const std::string configHome = CurrentUserFolders().configHome;
    return AutostartEntry(first + std::string(kAutostartFolder), ProgramFile(),
                          configHome.empty() ? "" : configHome + std::string(kAutostartFolder));
}

// Creates the machine's folder when missing, as opening its entry always has;
// false when the user may not change the entry.
bool AutostartEntry::machineChangeable() const
{
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (::access(folder_.c_str(), W_OK) != 0)
        return false;
    return ::access(file_.c_str(), F_OK) != 0 || ::access(file_.c_str(), W_OK) == 0;
}

bool AutostartEntry::Read() const
{
    machineChangeable();
    // The desktop reads the user's entry in place of the machine's.
    if (const EntryState user = userFile_.empty() ? EntryState{} : readEntry(userFile_); user.present)
        return user.starts;
    return readEntry(file_).starts;
}

void AutostartEntry::Write(bool ticked) const
{
    const std::string exec = ExecValue(programFile_);
    bool stored = true;
    if (userFile_.empty() || machineChangeable()) {
        if (ticked)
            stored = writeEntry(folder_, file_, entryText(exec, false));
        else
            ::unlink(file_.c_str());
        // A user's entry of the same name would override this one at login.
        if (stored && !userFile_.empty())
            ::unlink(userFile_.c_str());
    } else {
        // The user's entry is written only where the machine's does not
        // already do what the box says. A machine entry the user may not
        // delete is stopped for this user by a hidden entry of their own, so
        // that an unticked box is true at the next login.
        const EntryState machine = readEntry(file_);
        // This program's command, read back as the machine's entry is read.
        const bool machineStartsThis =
            machine.starts && machine.exec == readEntry(IniFile({}, entryText(exec, false))).exec;
        if (ticked ? machineStartsThis : !machine.starts)
            ::unlink(userFile_.c_str());
        else
            stored = writeEntry(userFolder_, userFile_, entryText(exec, !ticked));
    }
    if (!stored || Read() != ticked)
        throw EAutostartException(Format(app_texts::kFailedToSetData, {app_texts::kRunValueName}));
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
