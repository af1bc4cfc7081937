#pragma once

#include <stdexcept>
#include <string>

namespace lumarind::movie {

// A fault in a movie's source, reported as "file:line: message" so that an
// editor can jump to it.
class MovieError : public std::runtime_error {
public:
    MovieError(const std::string& file, int line, const std::string& message)
        : std::runtime_error(file + ":" + std::to_string(line) + ": " + message)
    {
    }
};

}  // namespace lumarind::movie
