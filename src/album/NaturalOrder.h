#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumarind {

// Name order as people count: runs of digits compare by their value, so
// "img2" comes before "img10"; letters compare without regard to ASCII case.
// Names equal that way fall back to their bytes, so the order is total.
bool NaturalLess(std::string_view a, std::string_view b);

// Sorts paths relative to the album's root ("Trips/Alps/Mountain.jpg") folder
// by folder: a folder's own pictures before its sub-folders', each folder's
// in natural order, sub-folders in natural order of their names.
void SortByFolderNaturally(std::vector<std::string>& relativePaths);

}  // namespace lumarind
