#include "qrcode/QrHalfBlocks.h"

#include <string_view>

namespace lumarind {

namespace {

constexpr std::string_view kUpperHalf = "\u2580";
constexpr std::string_view kLowerHalf = "\u2584";
constexpr std::string_view kFullBlock = "\u2588";
// Black on white; 107 (bright white) after 47 (white), which terminals
// without the bright colours ignore, keeping the plain white.
constexpr std::string_view kBlackOnWhite = "\x1b[30;47;107m";
constexpr std::string_view kResetColours = "\x1b[0m";

std::string_view cell(bool upper, bool lower)
{
    if (upper && lower)
        return kFullBlock;
    if (upper)
        return kUpperHalf;
    return lower ? kLowerHalf : " ";
}

}  // namespace

std::string QrHalfBlocks(const QrCode& code, QrTerminalColours colours)
{
    const int quiet = QrCode::kQuietZone;
    const bool coloured = colours == QrTerminalColours::BlackOnWhite;
    std::string text;
    // An odd number of rows leaves a last line whose lower half is light, as
    // the quiet zone is.
    for (int y = -quiet; y < code.Size() + quiet; y += 2) {
        if (coloured)
            text += kBlackOnWhite;
        for (int x = -quiet; x < code.Size() + quiet; ++x)
            text += cell(code.Dark(x, y), code.Dark(x, y + 1));
        if (coloured)
            text += kResetColours;
        text += '\n';
    }
    return text;
}

}  // namespace lumarind
