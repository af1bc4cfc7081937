#pragma once

#include <QIcon>

namespace lumarind {

// The program's icon, drawn from assets/icons/lumarind.svg in every size.
QIcon AppIcon();

}  // namespace lumarind
