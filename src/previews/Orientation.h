#pragma once

#include "previews/Plane.h"

namespace lumarind {

// Turns and mirrors a plane as its EXIF orientation (1 to 8) says, so that
// `target` is upright. `target` is already sized: as `source`, or with width
// and height swapped for orientations 5 to 8.
void OrientPlane(const Plane& source, int orientation, Plane& target);

}  // namespace lumarind
