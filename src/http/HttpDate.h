#pragma once

#include <string>
#include <string_view>

namespace lumarind {

// Date-times are days since 30 Dec 1899, the fraction being the time of day.
// Parses an HTTP date in any of its three classic forms
//   "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
//   "Sun Nov  6 08:49:37 1994"
// into such a value, kept in GMT as sent; 0 when the text is none of them.
// Two-digit years below 70 are taken as 20xx, the others as 19xx.
double ParseHTTPDate(std::string_view text);

// The first form, "Sun, 06 Nov 1994 08:49:37 GMT", of such a value.
std::string FormatHTTPDate(double dateTime);

}  // namespace lumarind
