#pragma once

#include <cstddef>
#include <span>
#include <string_view>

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

}  // namespace lumarind
