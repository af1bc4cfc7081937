#include "previews/Orientation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace lumarind {

namespace {

// Square tiles keep both the rows read and the rows written in the cache
// when the picture is turned by a quarter.
constexpr int kTile = 64;

}  // namespace

void OrientPlane(const Plane& source, int orientation, Plane& target)
{
    const int width = source.width;
    const int height = source.height;
    if (orientation < 2 || orientation > 8) {
        for (int y = 0; y < height; ++y)
            std::memcpy(target.Row(y), source.Row(y), static_cast<std::size_t>(width));
        return;
    }

    // Where the upright picture's top-left sample comes from, and how far in
    // the source one step right and one step down in the target go.
    const std::ptrdiff_t right = 1;
    const std::ptrdiff_t down = source.stride;
    const std::ptrdiff_t lastColumn = width - 1;
    const std::ptrdiff_t lastRow = static_cast<std::ptrdiff_t>(height - 1) * down;
    std::ptrdiff_t origin = 0, stepX = right, stepY = down;
    switch (orientation) {
    case 2: origin = lastColumn; stepX = -right; stepY = down; break;              // mirrored
    case 3: origin = lastRow + lastColumn; stepX = -right; stepY = -down; break;   // upside down
    case 4: origin = lastRow; stepX = right; stepY = -down; break;                 // mirrored top to bottom
    case 5: origin = 0; stepX = down; stepY = right; break;                        // transposed
    case 6: origin = lastRow; stepX = -down; stepY = right; break;                 // turned right
    case 7: origin = lastRow + lastColumn; stepX = -down; stepY = -right; break;   // transversed
    case 8: origin = lastColumn; stepX = down; stepY = -right; break;              // turned left
    default: break;
    }

    const unsigned char* in = source.samples.data();
    for (int tileY = 0; tileY < target.height; tileY += kTile) {
        const int endY = std::min(tileY + kTile, target.height);
        for (int tileX = 0; tileX < target.width; tileX += kTile) {
            const int endX = std::min(tileX + kTile, target.width);
            for (int y = tileY; y < endY; ++y) {
                unsigned char* out = target.Row(y);
                std::ptrdiff_t at = origin + y * stepY + tileX * stepX;
                for (int x = tileX; x < endX; ++x, at += stepX)
                    out[x] = in[at];
            }
        }
    }
}

}  // namespace lumarind
