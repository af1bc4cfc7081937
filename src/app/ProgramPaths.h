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

}  // namespace lumarind
