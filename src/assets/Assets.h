#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The files under assets/ are compiled into the program (tools/embed_assets.cpp)
// and found by name and type, without regard to letter case, as "Movie", "html".
namespace lumarind {

struct Asset {
    std::string_view name;
    std::string_view type;
    std::span<const unsigned char> bytes;
};

// The asset, or nullptr when the program carries none of that name and type.
const Asset* FindAsset(std::string_view name, std::string_view type);

// The bytes of an asset the program must carry. Throws ELmException naming the
// asset when it is missing, which only a broken build can cause.
std::span<const unsigned char> AssetBytes(std::string_view name, std::string_view type);

// A text asset as its lines, without their line ends (LF or CR LF). Throws
// ELmException naming the asset when it is missing or has not `expectedLines`
// lines (0: any number).
std::vector<std::string> AssetLines(std::string_view name, std::string_view type, std::size_t expectedLines = 0);

}  // namespace lumarind
