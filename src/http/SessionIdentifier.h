#pragma once

#include <string>

namespace lumarind {

// A fresh session identifier: 15 characters drawn uniformly from the 62
// letters and digits, from the system's secure random source, so that no one
// can guess another browser's session.
std::string NewSessionIdentifier();

}  // namespace lumarind
