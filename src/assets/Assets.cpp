#include "assets/Assets.h"

#include <string>

#include "assets/EmbeddedAssets.h"
#include "base/ELmException.h"
#include "base/TextUtil.h"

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

std::vector<std::string> AssetLines(std::string_view name, std::string_view type, std::size_t expectedLines)
{
    const auto bytes = AssetBytes(name, type);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    if (expectedLines != 0 && lines.size() != expectedLines)
        throw ELmException("The asset " + std::string(name) + "." + std::string(type) + " must have " +
                           std::to_string(expectedLines) + " lines");
    return lines;
}

}  // namespace lumarind
