#include "album/EncodeEntry.h"

#include "album/AlbumTexts.h"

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

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

struct Sequence {
    std::size_t length = 0;  // 0: the byte at the start is not valid UTF-8
    char32_t codePoint = 0;
};

// The valid UTF-8 sequence of two to four bytes at the start of `text`:
// neither overlong, nor a surrogate, nor beyond U+10FFFF.
Sequence multiByteSequence(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07, lowest = 0x10000;
    } else {
        return {};
    }
    if (text.size() < length)
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!isContinuation(byte))
            return {};
        codePoint = codePoint << 6 | (byte & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < lowest || codePoint > 0x10FFFF || surrogate)
        return {};
    return {length, codePoint};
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
        const Sequence sequence = multiByteSequence(entry.substr(i));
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
