#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumarind {

// The firewall step, run at the end of every switch. On Windows XP with
// Service Pack 1 or 2 it writes a script into the program's folder that opens
// the album's port in the system's port map or firewall, and has the script
// host run it; on every other system (Linux among them) it does nothing.
class PortScripts {
public:
    // The operating system's version key: "5,1,Service Pack 2" on XP SP2.
    using VersionKeySource = std::function<std::string()>;
    // Starts a script with the desktop's "open"; the result tells, each time
    // it is asked, whether the started program is done with the file.
    using ScriptOpener = std::function<std::function<bool()>(const std::string& path)>;

    PortScripts(std::string programFolder, std::string settingsFile, VersionKeySource versionKey = SystemVersionKey,
                ScriptOpener opener = OpenWithDesktop);

    // `port` is the port field's text.
    void UpdatePortScripts(const std::string& port);
    // Deletes "remove.vbs" once its script no longer needs it; with `wait`,
    // waits a while for that first (at program end).
    void DeleteFinishedScripts(bool wait);

    const std::string& ProgramFolder() const { return programFolder_; }

    static std::string SystemVersionKey();
    static std::function<bool()> OpenWithDesktop(const std::string& path);

private:
    std::string write(std::vector<std::string>& lines, std::string_view name);

    std::string programFolder_;
    std::string settingsFile_;
    VersionKeySource versionKey_;
    ScriptOpener opener_;
    std::vector<std::string> js_;
    std::vector<std::string> vbs_;
    std::vector<std::string> remove_;
    std::vector<std::pair<std::string, std::function<bool()>>> pendingDeletions_;
};

}  // namespace lumarind
