#include "app/IniFile.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "album/FileIO.h"
#include "app/AppTexts.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace {

constexpr std::size_t kMaxValueLength = 2047;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::optional<std::string_view> sectionName(std::string_view line)
{
    if (line.starts_with(kByteOrderMark))
        line.remove_prefix(kByteOrderMark.size());
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    line.remove_prefix(1);
    return Trim(line.substr(0, line.find(']')));
}

bool isComment(std::string_view line)
{
    line = Trim(line);
    return !line.empty() && line.front() == ';';
}

std::optional<std::string_view> keyName(std::string_view line)
{
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || isComment(line))
        return std::nullopt;
    return Trim(line.substr(0, equals));
}

std::string_view unquoted(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool parseHex(std::string_view digits, int& value)
{
    if (digits.empty() || digits.size() > 8)
        return false;
    std::uint32_t number = 0;
    for (const char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f')
            digit = AsciiLower(c) - 'a' + 10;
        else
            return false;
        number = number * 16 + static_cast<std::uint32_t>(digit);
    }
    value = static_cast<int>(number);
    return true;
}

}  // namespace

namespace {
std::string contentsOf(const std::string& path)
{
    std::string content;
    if (!ReadFileContents(path, content))
        content.clear();
    return content;
}
}  // namespace

IniFile::IniFile(std::string path) : IniFile(path, contentsOf(path)) {}

IniFile::IniFile(std::string path, std::string_view content) : path_(std::move(path))
{
    std::size_t start = 0;
    while (start < content.size()) {
        const auto end = content.find('\n', start);
        if (end == std::string::npos) {
            lines_.push_back({std::string(content.substr(start)), ""});
            break;
        }
        const bool crlf = end > start && content[end - 1] == '\r';
        lines_.push_back({std::string(content.substr(start, end - start - (crlf ? 1 : 0))), crlf ? "\r\n" : "\n"});
        start = end + 1;
    }
    if (!lines_.empty() && !lines_.front().ending.empty())
        newline_ = lines_.front().ending;
}

std::size_t IniFile::findSection(std::string_view section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = sectionName(lines_[i].text);
        if (name && SameText(*name, Trim(section)))
            return i;
    }
    return kNone;
}

std::size_t IniFile::sectionEnd(std::size_t header) const
{
    std::size_t i = header + 1;
    while (i < lines_.size() && !sectionName(lines_[i].text))
        ++i;
    return i;
}

std::size_t IniFile::findKey(std::size_t header, std::string_view key) const
{
    const std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const auto name = keyName(lines_[i].text);
        if (name && SameText(*name, Trim(key)))
            return i;
    }
    return kNone;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const
{
    const std::size_t header = findSection(section);
    const std::size_t line = header == kNone ? kNone : findKey(header, key);
    if (line == kNone)
        return std::string(defaultValue.substr(0, kMaxValueLength));
    const std::string& text = lines_[line].text;
    const std::string_view value = unquoted(Trim(std::string_view(text).substr(text.find('=') + 1)));
    return std::string(value.substr(0, kMaxValueLength));
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    const std::string text = ReadString(section, key, "");
    int value = 0;
    const bool hex = text.size() > 2 && text[0] == '0' && AsciiLower(text[1]) == 'x';
    if (hex ? parseHex(std::string_view(text).substr(2), value) : ParseInt32(text, value))
        return value;
    return defaultValue;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    const std::size_t header = findSection(section);
    if (header == kNone) {
        if (!lines_.empty() && lines_.back().ending.empty())
            lines_.back().ending = newline_;
        lines_.push_back({"[" + std::string(section) + "]", newline_});
        lines_.push_back({std::string(key) + "=" + std::string(value), newline_});
        return;
    }
    if (const std::size_t line = findKey(header, key); line != kNone) {
        std::string& text = lines_[line].text;
        text = std::string(*keyName(text)) + "=" + std::string(value);
        return;
    }
    // After the section's last entry, so blank lines and comments that lead
    // into the next section stay with it.
    std::size_t insertAt = header + 1;
    const std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i)
        if (!Trim(lines_[i].text).empty() && !isComment(lines_[i].text))
            insertAt = i + 1;
    if (lines_[insertAt - 1].ending.empty())
        lines_[insertAt - 1].ending = newline_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                  {std::string(key) + "=" + std::string(value), newline_});
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

std::string IniFile::text() const
{
    std::string out;
    for (const Line& line : lines_)
        out += line.text + line.ending;
    return out;
}

void IniFile::UpdateFile() const
{
    // Write through a link to the file it names, rather than replacing the link.
    std::error_code error;
    std::string target = path_;
    if (std::filesystem::is_symlink(path_, error))
        target = std::filesystem::weakly_canonical(path_, error).string();
    try {
        ReplaceFile(error ? path_ : target, std::span<const char>(text()), FileAccess::OwnerOnly);
    } catch (const ECreateFileError&) {
        throw EIniFileException(Format(app_texts::kUnableToWrite, {path_}));
    }
}

}  // namespace lumarind
