#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/LineList.h"

namespace lumarind {

// Header lines in the order received or built, each "Name: value"; a line that
// begins with a blank or a TAB continues the value of the line before it.
// Names are matched without regard to case.
class TLmHeaderList : public LineList {
public:
    // Index of the first line named `name`, or -1.
    int FindLine(std::string_view name) const;

    // Value of the first line named `name`, continuation lines joined and
    // trimmed; empty when no line has that name.
    std::string ValueOf(std::string_view name) const;

    // Appends the value of every line named `name`, in list order.
    void ValuesOf(std::string_view name, std::vector<std::string>& destination) const;

    // Replaces the first line named `name` in place (or appends one) with
    // `name` as spelled here, ": " and `value`; an empty value deletes the line.
    // A stored value always stays on one line.
    void StoreValue(std::string_view name, std::string_view value);

private:
    std::string valueAt(std::size_t index) const;
};

}  // namespace lumarind
