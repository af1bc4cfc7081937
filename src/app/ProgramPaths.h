#pragma once

#include <string>

namespace lumarind {

// The full path of the running executable.
std::string ProgramFile();
// The folder that holds it, without a trailing separator.
std::string ProgramFolder();
// vellisto.ini beside the executable.
std::string SettingsFile();

}  // namespace lumarind
