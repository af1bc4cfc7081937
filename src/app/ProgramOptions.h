#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumarind {

// The command line: lumarind [--headless] [--root DIR] [--port N] [--help]
struct ProgramOptions {
    bool headless = false;
    bool help = false;
    std::optional<std::string> root;  // absolute, without a trailing "/"
    std::optional<std::string> port;  // as given; the port field's rules apply later
};

class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws EUsageError for an unknown option, a missing value, a root that is
// not an existing folder or a port above the highest.
ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments);

extern const char* const kUsageText;

}  // namespace lumarind
