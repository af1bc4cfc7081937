#pragma once

#include <string>
#include <string_view>

#include "http/LineList.h"

namespace lumarind {

// Lines of the form "name=value" (request parameters, session content), read
// and written by name without regard to case. The name is the text before the
// first "="; a line without "=" has no name.
class NameValueList : public LineList {
public:
    // Index of the first line with that name, or -1.
    int indexOfName(std::string_view name) const;

    // Text after the first "=" of the first line with that name; empty when
    // there is none.
    std::string valueOf(std::string_view name) const;

    // Replaces the first line with that name in place, or appends one; an empty
    // value removes the line.
    void setValue(std::string_view name, std::string_view value);
};

}  // namespace lumarind
