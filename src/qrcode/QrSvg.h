#pragma once

#include <string>

#include "qrcode/QrCode.h"

namespace lumarind {

// The code as an SVG document measured in modules, its quiet zone included:
// a white square behind it, so that it scans on a dark page too, and the
// dark modules as one path drawn with crisp edges. It has no width or
// height of its own: the page that shows it gives it its size.
std::string QrSvg(const QrCode& code);

}  // namespace lumarind
