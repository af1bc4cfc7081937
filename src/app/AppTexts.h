#pragma once

#include <string_view>

// Captions, messages and names of the host application.
namespace lumarind::app_texts {

inline constexpr std::string_view kApplicationTitle = "Lumarind";

inline constexpr std::string_view kSettingsFileName = "vellisto.ini";
inline constexpr std::string_view kUnableToWrite = "Unable to write to %s";

inline constexpr std::string_view kRunValueName = "Vellisto";
inline constexpr std::string_view kFailedToSetData = "Failed to set data for '%s'";
inline constexpr std::string_view kAutostartFileName = "vellisto.desktop";

}  // namespace lumarind::app_texts
