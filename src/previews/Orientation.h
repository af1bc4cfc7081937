#pragma once

#include "previews/Plane.h"

namespace lumarind {

// Turns and mirrors a plane as its EXIF orientation (1 to 8) says, so that
// `target` is upright; orientations 5 to 8 swap width and height.
void OrientPlane(const Plane& source, int orientation, Plane& target);

}  // namespace lumarind
