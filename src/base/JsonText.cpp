#include "base/JsonText.h"

#include "base/Utf8.h"

namespace lumarind {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

void AppendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    while (!text.empty()) {
        const Utf8Sequence sequence = DecodeUtf8(text);
        if (sequence.length == 0) {
            out += kReplacementCharacter;
            text.remove_prefix(1);
            continue;
        }
        const char32_t c = sequence.codePoint;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0x0F];
        } else {
            out += text.substr(0, sequence.length);
        }
        text.remove_prefix(sequence.length);
    }
    out += '"';
}

}  // namespace lumarind
