#pragma once

#include <string>
#include <string_view>

namespace lumarind {

// A picture entry as movielist.xml gives it: the bytes that would break it as
// XML text or as a relative URL are written as "%XX" (upper-case hex): bytes
// that are not part of valid UTF-8, control characters (C0, DEL and C1),
// U+FFFE and U+FFFF (no XML characters), "%", "&", "<", ">", '"', "'", "#",
// "?", a blank at the very start (a browser trims it off an address) and a ":"
// before the first "/" (it would be read as a scheme). Everything else stays,
// so an entry of ordinary names is unchanged; decoding the "%XX" gives back
// the exact bytes.
std::string EncodeEntry(std::string_view entry);

}  // namespace lumarind
