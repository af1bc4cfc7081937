#pragma once

#include <string>

#include "tcp/ELmException.h"

namespace lumarind {

// "Failed to set data for 'Vellisto'": the entry could not be stored.
class EAutostartException : public ELmException {
public:
    using ELmException::ELmException;
};

// Start with the desktop session: the per-machine autostart entry
// vellisto.desktop, whose Exec line starts this program.
class AutostartEntry {
public:
    AutostartEntry(std::string autostartFolder, std::string programFile);
    // autostart/ under the first folder of $XDG_CONFIG_DIRS (default /etc/xdg),
    // for the running program.
    static AutostartEntry ForThisProgram();

    const std::string& file() const { return file_; }

    // Whether the entry is there with a command. An entry the user may not
    // change reads as absent, as the box cannot be kept in step with it.
    bool Read() const;
    // Ticked writes the entry with the program's current path (throws
    // EAutostartException when refused); unticked deletes it, silently.
    void Write(bool ticked) const;

    // The Exec value that starts `programFile`, quoted and escaped as desktop
    // entries require.
    static std::string ExecValue(const std::string& programFile);

private:
    bool openForWriting() const;

    std::string folder_;
    std::string file_;
    std::string programFile_;
};

}  // namespace lumarind
