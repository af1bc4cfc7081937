#include "album/EncodeEntry.h"

#include "album/AlbumTexts.h"
#include "base/Utf8.h"

namespace lumarind {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kFirstNonAscii = 0x80;
constexpr unsigned char kDelete = 0x7F;
constexpr char32_t kLastC1Control = 0x9F;
constexpr char32_t kNonCharacterFFFE = 0xFFFE;
constexpr char32_t kNonCharacterFFFF = 0xFFFF;

void appendEncoded(std::string& out, std::string_view bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0x0F];
    }
}

}  // namespace

std::string EncodeEntry(std::string_view entry)
{
    const std::size_t firstSlash = entry.find('/');
    std::string out;
    out.reserve(entry.size());
    for (std::size_t i = 0; i < entry.size();) {
        const auto byte = static_cast<unsigned char>(entry[i]);
        if (byte < kFirstNonAscii) {
            const char c = entry[i];
            const bool reserved = album_texts::kEntryReservedCharacters.find(c) != std::string_view::npos;
            const bool leadingBlank = c == ' ' && i == 0;
            const bool schemeColon = c == ':' && i < firstSlash;
            if (byte < kFirstPrintable || byte == kDelete || reserved || leadingBlank || schemeColon)
                appendEncoded(out, entry.substr(i, 1));
            else
                out += c;
            ++i;
            continue;
        }
        const Utf8Sequence sequence = DecodeUtf8(entry.substr(i));
        if (sequence.length == 0) {
            appendEncoded(out, entry.substr(i, 1));
            ++i;
            continue;
        }
        const std::string_view bytes = entry.substr(i, sequence.length);
        const char32_t cp = sequence.codePoint;
        if (cp <= kLastC1Control || cp == kNonCharacterFFFE || cp == kNonCharacterFFFF)
            appendEncoded(out, bytes);
        else
            out += bytes;
        i += sequence.length;
    }
    return out;
}

}  // namespace lumarind
