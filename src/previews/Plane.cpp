/*
 * Fills a plane's padding with edge samples: each row's spare columns take its last sample, and
 * spare rows copy the last row.
 */
#include "previews/Plane.h"

#include <algorithm>
#include <cstring>

namespace lumarind {

void Plane::FillPadding()
{
    if (width <= 0 || height <= 0)
        return;
    if (stride > width)
        for (int y = 0; y < height; ++y)
            std::fill(Row(y) + width, Row(y) + stride, Row(y)[width - 1]);
    for (int y = height; y < AllocatedRows(); ++y)
        std::memcpy(Row(y), Row(height - 1), static_cast<std::size_t>(stride));
}

}  // namespace lumarind
