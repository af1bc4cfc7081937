#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

// The rules of the "Port:" field: digits only, no number above the highest
// port, and "8080" when left empty.
namespace lumarind {

// Whether a typed character is kept: the digits and backspace (code 8).
bool PortKeyAccepted(char key);
// The text rebuilt from its digits in their order (after every change).
std::string PortDigitsOnly(std::string_view text);
// The text when the field loses the focus: "8080" when blank.
std::string PortTextOnExit(std::string_view text);
// The text after a change, given the text before it: its digits, or the
// text before when they name a number above the highest port.
std::string PortTextAfterChange(std::string_view text, std::string_view before);
// The port the text names: 8080 when blank, nothing when it is not a number
// from 0 to the highest port.
std::optional<int> PortNumber(std::string_view text);
// The port setting a text given for it names (the command line's --port): its
// digits, each backspace (code 8) taking back the digit before it, and "8080"
// when none are left.
std::string PortSettingOf(std::string_view text);
// When listening on `port` failed with `error` because the port is one that
// only the administrator may use: the words that say so, which a bare
// "Access denied" does not. Nothing for any other failure.
std::optional<std::string> PrivilegedPortText(const std::exception& error, int port);

}  // namespace lumarind
