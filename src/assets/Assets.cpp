#include "assets/Assets.h"

#include <string>

#include "assets/EmbeddedAssets.h"
#include "tcp/ELmException.h"
#include "tcp/TextUtil.h"

namespace lumarind {

const Asset* FindAsset(std::string_view name, std::string_view type)
{
    for (std::size_t i = 0; i < generated::kAssetCount; ++i) {
        const Asset& asset = generated::kAssets[i];
        if (SameText(asset.name, name) && SameText(asset.type, type))
            return &asset;
    }
    return nullptr;
}

std::span<const unsigned char> AssetBytes(std::string_view name, std::string_view type)
{
    if (const Asset* asset = FindAsset(name, type))
        return asset->bytes;
    throw ELmException("Resource " + std::string(name) + "." + std::string(type) + " not found");
}

}  // namespace lumarind
