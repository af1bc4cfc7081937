#pragma once

#include <string>

#include "app/Settings.h"

namespace lumarind {

// Reads the settings file into the fields; each field's current value is the
// default for a key that is missing or unreadable.
void LoadSettings(Settings& fields, const std::string& settingsFile);

// Writes the fields into the settings file, keeping everything else in it.
// Throws EIniFileException ("Unable to write to <path>") when refused.
void SaveSettings(const Settings& fields, const std::string& settingsFile);

}  // namespace lumarind
