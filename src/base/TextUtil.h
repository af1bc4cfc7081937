#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

// Text helpers shared by every layer. Letter case is ASCII only: names in HTTP,
// INI keys and file extensions are compared that way, whatever the locale.
namespace lumarind {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
bool StartsWithText(std::string_view text, std::string_view prefix);

// Removes leading and trailing characters up to and including the blank
// (controls and spaces), as the classic Trim does.
std::string_view Trim(std::string_view text);

// Parses a whole decimal integer with an optional sign; false for anything
// else, including blanks and values outside the 32-bit range.
bool ParseInt32(std::string_view text, int& value);
bool ParseInt64(std::string_view text, std::int64_t& value);

// One argument of Format: a text for "%s" or an integer for "%d".
class FormatArg {
public:
    FormatArg(std::string_view text) : value_(text) {}
    FormatArg(const std::string& text) : value_(std::string_view(text)) {}
    FormatArg(const char* text) : value_(std::string_view(text)) {}
    FormatArg(std::int64_t number) : value_(number) {}
    FormatArg(int number) : value_(std::int64_t{number}) {}
    FormatArg(unsigned number) : value_(std::int64_t{number}) {}

    void appendTo(std::string& out, char conversion) const;
    // Room the argument takes at most in the text (a 64-bit number: 20 characters).
    std::size_t TextSize() const
    {
        const auto* text = std::get_if<std::string_view>(&value_);
        return text ? text->size() : 20;
    }

private:
    std::variant<std::string_view, std::int64_t> value_;
};

// Fills the log and message patterns of the system: "%s" takes a text, "%d" a
// decimal integer, "%%" is a percent sign; arguments are used in order. A
// placeholder without an argument stays as it is.
std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args);
// The same, appended to `out`.
void FormatTo(std::string& out, std::string_view pattern, std::initializer_list<FormatArg> args);

}  // namespace lumarind
