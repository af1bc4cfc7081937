#pragma once

#include <array>
#include <string_view>

namespace lumarind {

// The built-in lines a MIME table is filled from, before the platform's own
// registry amends them.
extern const std::array<std::string_view, 136> kDefaultMimeList;

}  // namespace lumarind
