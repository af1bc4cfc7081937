#pragma once

#include <cstddef>
#include <string>

namespace lumarind {

// How far the previews of the album's pictures are: `done` counts the
// pictures dealt with, those that failed included.
struct PreviewProgress {
    std::size_t done = 0;
    std::size_t total = 0;
    std::size_t failed = 0;

    friend bool operator==(const PreviewProgress&, const PreviewProgress&) = default;
};

// 2000 as "2 000": groups of three digits with a space between.
std::string GroupThousands(std::size_t number);

// "Previews: 120 of 2 000", and ", 3 failed" when some did.
std::string PreviewProgressText(const PreviewProgress& progress);

}  // namespace lumarind
