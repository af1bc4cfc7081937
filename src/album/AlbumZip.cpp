#include "album/AlbumZip.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "base/Utf8.h"

namespace lumarind {

namespace {

constexpr std::string_view kZipExtension = ".zip";
constexpr std::string_view kDefaultName = "album";
// Characters no file name may hold on some system a download lands on.
constexpr std::string_view kUnsafeInFileName = "/\\:*?\"<>|";
// What RFC 5987 lets stand unencoded in an extended parameter's value.
constexpr std::string_view kAttributeMarks = "!#$&+-.^_`|~";

// Two names read alike once made UTF-8: the later one gets " (2)", " (3)"
// before its extension, so unpacking never overwrites a picture.
std::string unique(std::string name, std::unordered_set<std::string>& taken)
{
    if (taken.insert(name).second)
        return name;
    const auto slash = name.rfind('/');
    auto dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        dot = name.size();
    for (int n = 2;; ++n) {
        std::string candidate = name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
        if (taken.insert(candidate).second)
            return candidate;
    }
}

bool isControl(char32_t code)
{
    return code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0);
}

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" .");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" .") - first + 1));
}

void appendPercentEncoded(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x80 && std::isalnum(byte)) || kAttributeMarks.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
}

}  // namespace

std::string ArchiveName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    while (!name.empty()) {
        const Utf8Sequence sequence = DecodeUtf8(name);
        if (sequence.length == 0) {
            // Always 0x80 or above (ASCII is valid UTF-8): two bytes in UTF-8.
            const auto byte = static_cast<unsigned char>(name.front());
            out += static_cast<char>(0xc0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3f));
            name.remove_prefix(1);
        } else {
            out.append(name.substr(0, sequence.length));
            name.remove_prefix(sequence.length);
        }
    }
    return out;
}

ZipLayout AlbumZipLayout(const AlbumPictureList& pictures)
{
    std::vector<ZipMember> members;
    members.reserve(pictures.Pictures().size());
    std::unordered_set<std::string> taken;
    for (const AlbumPicture& picture : pictures.Pictures()) {
        struct stat info {};
        if (::stat(picture.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        members.push_back({unique(ArchiveName(picture.relative), taken), picture.path,
                           static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec});
    }
    return ZipLayout(std::move(members));
}

std::string ZipDisposition(std::string_view title)
{
    // The title as one safe name: no separators, controls or marks some
    // system refuses, no leading or trailing dots and spaces.
    std::string safe;
    for (std::string_view rest = title; !rest.empty();) {
        const Utf8Sequence sequence = DecodeUtf8(rest);
        if (sequence.length == 0) {
            rest.remove_prefix(1);
            continue;
        }
        if (kUnsafeInFileName.find(rest.front()) != std::string_view::npos)
            safe += '_';
        else if (!isControl(sequence.codePoint))
            safe.append(rest.substr(0, sequence.length));
        rest.remove_prefix(sequence.length);
    }
    std::string name = trimmed(safe);
    if (name.empty())
        name = kDefaultName;
    name += kZipExtension;

    std::string ascii;
    for (std::string_view rest = name; !rest.empty();) {
        const std::size_t length = std::max<std::size_t>(DecodeUtf8(rest).length, 1);
        ascii += length == 1 ? rest.front() : '_';
        rest.remove_prefix(length);
    }
    std::string value = "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''";
    appendPercentEncoded(value, name);
    return value;
}

}  // namespace lumarind
