#pragma once

#include <string>

#include "qrcode/QrCode.h"

namespace lumarind {

// How the drawing is coloured on a terminal.
enum class QrTerminalColours {
    // Characters only: dark modules are the drawn parts, as on paper. Right
    // for a file or a light terminal; a dark terminal shows the code in
    // reverse, which not every phone reads.
    None,
    // Each line sets black characters on a white background and resets the
    // colours after it, so the code is dark on light on any terminal, with a
    // white quiet zone around it even in a dark one.
    BlackOnWhite,
};

// The code for a terminal, its quiet zone included: one text line per two
// rows of modules, each module one character wide, drawn with the half
// blocks "▀" (upper dark), "▄" (lower dark), "█" (both) and a space (none).
// Terminal cells are about twice as tall as wide, so modules come out square.
// Every line ends with "\n".
std::string QrHalfBlocks(const QrCode& code, QrTerminalColours colours = QrTerminalColours::None);

}  // namespace lumarind
