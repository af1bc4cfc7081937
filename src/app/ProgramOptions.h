#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumarind {

// The command line: lumarind [--headless [--qr]] [--root DIR] [--port N] [--help]
struct ProgramOptions {
    bool headless = false;
    bool qr = false;  // print the gallery's address and QR code even when not on a terminal
    bool help = false;
    std::optional<std::string> root;  // absolute, without a trailing "/"
    std::optional<std::string> port;  // as given; the port field's rules apply later
};

class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws EUsageError for an unknown option, a missing value, a root that is
// not an existing folder, a port above the highest or --qr without --headless.
ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments);

extern const char* const kUsageText;

}  // namespace lumarind
