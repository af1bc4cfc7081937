/*
 * Writes a QR code as SVG text: a white square over the code and its quiet zone, then one path
 * with a rectangle for each run of dark modules in a row.
 */
#include "qrcode/QrSvg.h"

#include "base/TextUtil.h"

namespace lumarind {

std::string QrSvg(const QrCode& code)
{
    const int quiet = QrCode::kQuietZone;
    const int side = code.Size() + 2 * quiet;
    std::string svg = Format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %d %d\" shape-rendering=\"crispEdges\">"
        "<rect width=\"%d\" height=\"%d\" fill=\"#fff\"/><path fill=\"#000\" d=\"",
        {side, side, side, side});
    // One rectangle per run of dark modules in a row keeps the path short.
    for (int y = 0; y < code.Size(); ++y) {
        for (int x = 0; x < code.Size();) {
            if (!code.Dark(x, y)) {
                ++x;
                continue;
            }
            int run = 1;
            while (code.Dark(x + run, y))
                ++run;
            // With kQuietZone 4, a run of 3 at column 5, row 0 gives M9 4h3v1h-3z.
            FormatTo(svg, "M%d %dh%dv1h-%dz", {x + quiet, y + quiet, run, run});
            x += run;
        }
    }
    svg += "\"/></svg>\n";
    return svg;
}

}  // namespace lumarind
