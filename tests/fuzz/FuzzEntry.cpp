// libFuzzer target: a picture's name, any bytes a file system allows, as its
// entry in movielist.xml. The entry must stay well-formed XML text and a
// usable address, and the server's decoding must give back the very name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "album/EncodeEntry.h"
#include "http/RequestTarget.h"

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether `text` is UTF-8 of XML characters only, and every "%" begins an escape.
bool wellFormed(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7f || std::string_view("&<>\"'#?").find(text[i]) != std::string_view::npos)
                return false;
            if (text[i] == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])))
                return false;
            ++i;
            continue;
        }
        const std::size_t length = byte > 0xf4 ? 0 : byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 ? 2 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string name(reinterpret_cast<const char*>(data), size);
    std::erase(name, '\0');  // no file name holds one
    const std::string entry = lumarind::EncodeEntry(name);
    if (!wellFormed(entry) || lumarind::UrlDecode(entry) != name)
        __builtin_trap();
    return 0;
}
