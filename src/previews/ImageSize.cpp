/*
 * Scales a size down, keeping its shape, until its longer side fits within the square bound.
 */
#include "previews/ImageSize.h"

#include <algorithm>
#include <cmath>

namespace lumarind {

ImageSize FitInside(ImageSize size, int bound)
{
    const int longSide = std::max(size.width, size.height);
    if (longSide <= bound)
        return size;
    const auto scaled = [&](int side) {
        // For 4000 x 3000 and bound 2048, the short side becomes 3000 * 2048 / 4000 = 1536; the
        // max keeps a thin side at least 1.
        return std::max(1, static_cast<int>(std::lround(static_cast<double>(side) * bound / longSide)));
    };
    return {scaled(size.width), scaled(size.height)};
}

}  // namespace lumarind
