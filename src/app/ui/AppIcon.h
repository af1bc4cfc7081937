#pragma once

#include <QIcon>

namespace lumarind {

// The program's icon: a framed picture of a mountain under the sun.
QIcon AppIcon();

}  // namespace lumarind
