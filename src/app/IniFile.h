#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/ELmException.h"

namespace lumarind {

// "Unable to write to <path>": the settings file could not be written.
class EIniFileException : public ELmException {
public:
    using ELmException::ELmException;
};

// An INI file read whole into memory and written back whole. Sections and keys
// match without regard to case; values are read trimmed, without enclosing
// quotes, and at most 2047 characters long. A write replaces the value of the
// key in place, or adds the key at the end of its section, or adds the section
// at the end of the file; every other byte of the file stays as it was.
class IniFile {
public:
    // Reads the file; one that is missing or unreadable reads as empty.
    explicit IniFile(std::string path);
    // Takes `content` as the file's text, without reading the file.
    IniFile(std::string path, std::string_view content);

    const std::string& path() const { return path_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // Decimal, or hexadecimal after "0x"; anything else gives the default.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // An integer, true when not zero.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // Writes the file, readable by its owner only, replacing the old one only
    // once the new one is complete. Throws EIniFileException.
    void UpdateFile() const;

    std::string text() const;

private:
    struct Line {
        std::string text;
        std::string ending;  // "\r\n", "\n" or empty for a last line without one
    };

    std::size_t findSection(std::string_view section) const;
    std::size_t sectionEnd(std::size_t header) const;
    std::size_t findKey(std::size_t header, std::string_view key) const;

    std::string path_;
    std::vector<Line> lines_;
    std::string newline_ = "\r\n";
};

}  // namespace lumarind
