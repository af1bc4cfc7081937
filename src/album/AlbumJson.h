#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "album/AlbumSettings.h"

namespace lumarind {

// One picture as a browser's album page sees it.
struct AlbumJsonPicture {
    std::string url;                   // the original, as the slideshow requests it
    std::string name;                  // the file's name
    std::optional<int> width;          // upright size, when the header could be read
    std::optional<int> height;
    std::optional<std::string> taken;  // ISO 8601 date taken
    std::int64_t bytes = 0;
    std::optional<std::string> preview;  // addresses of the made copies, when made
    std::optional<std::string> thumb;
};

// {"title", "interval", "fade", "random", "pictures": [...]} from the album's
// settings: the interval in seconds as a number (the default 3 when the typed
// text is no positive number), fade and random as booleans.
std::string AlbumJson(const AlbumSettings& settings, const std::vector<AlbumJsonPicture>& pictures);

}  // namespace lumarind
