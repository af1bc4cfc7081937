#pragma once

#include <string>

#include "base/ELmException.h"

namespace lumarind {

// "Failed to set data for 'Vellisto'": the entry could not be stored.
class EAutostartException : public ELmException {
public:
    using ELmException::ELmException;
};

// Start with the desktop session: the autostart entry vellisto.desktop, whose
// Exec line starts this program. It lives in the per-machine autostart folder
// while the user may change that one, else in the user's own, which the
// desktop reads in its place: an entry there overrides the machine's entry of
// the same name at login, and one marked Hidden stops it.
class AutostartEntry {
public:
    // Without `userFolder` there is only the machine's entry.
    AutostartEntry(std::string machineFolder, std::string programFile, std::string userFolder = {});
    // autostart/ under the first folder of $XDG_CONFIG_DIRS (default
    // /etc/xdg) and under the user's configuration folder, for the running
    // program.
    static AutostartEntry ForThisProgram();

    // The machine's entry and the user's.
    const std::string& file() const { return file_; }
    const std::string& userFile() const { return userFile_; }

    // Whether the desktop will start a program at the next login: the user's
    // entry when there is one, else the machine's, is there with a command and
    // not hidden.
    bool Read() const;
    // Makes the next login start this program or not, where the user may
    // change it; throws EAutostartException when Read() would not then agree.
    void Write(bool ticked) const;

    // The Exec value that starts `programFile`, quoted and escaped as desktop
    // entries require.
    static std::string ExecValue(const std::string& programFile);

private:
    bool machineChangeable() const;

    std::string folder_;
    std::string file_;
    std::string userFolder_;
    std::string userFile_;
    std::string programFile_;
};

}  // namespace lumarind
