#pragma once

#include <string>
#include <string_view>

// The rules of the "Port:" field: digits only, and "80" when left empty.
namespace lumarind {

// Whether a typed character is kept: the digits and backspace (code 8).
bool PortKeyAccepted(char key);
// The text rebuilt from its digits in their order (after every change).
std::string PortDigitsOnly(std::string_view text);
// The text when the field loses the focus: "80" when blank.
std::string PortTextOnExit(std::string_view text);
// What the field holds after the user typed `typed` into an empty field and left it.
std::string PortTextAsTyped(std::string_view typed);

}  // namespace lumarind
