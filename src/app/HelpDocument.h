#pragma once

#include <string>

namespace lumarind {

// What "Help" opens for a program in `programFolder`: a help.chm beside it
// when one lies there, else the help page that ships with the program (beside
// it in a build folder or a portable copy, under ../share/lumarind/ when
// installed); empty when there is none.
std::string HelpDocument(const std::string& programFolder);

}  // namespace lumarind
