#include "album/GalleryFiles.h"

#include <array>

#include "assets/Assets.h"
#include "base/Hash64.h"

namespace lumarind {

namespace {

struct GalleryAddress {
    std::string_view rest;
    std::string_view assetName;
    std::string_view assetType;
    std::string_view contentType;
};

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kScript = "text/javascript; charset=utf-8";
constexpr std::string_view kStyle = "text/css; charset=utf-8";

// The touch viewer's library is embedded at build time from the npm package;
// its address does not say which version, the tag does.
constexpr std::array kAddresses = {
    GalleryAddress{"", "gallery", "html", kHtml},
    GalleryAddress{"gallery.js", "gallery", "js", kScript},
    GalleryAddress{"gallery.css", "gallery", "css", kStyle},
    GalleryAddress{"photoswipe.js", "photoswipe.esm.min", "js", kScript},
    GalleryAddress{"photoswipe.css", "photoswipe", "css", kStyle},
    GalleryAddress{"icon.svg", "lumarind", "svg", "image/svg+xml"},
};

std::array<GalleryFile, kAddresses.size()> makeFiles()
{
    std::array<GalleryFile, kAddresses.size()> files;
    for (std::size_t i = 0; i < kAddresses.size(); ++i) {
        const auto bytes = AssetBytes(kAddresses[i].assetName, kAddresses[i].assetType);
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        files[i] = {text, kAddresses[i].contentType, "\"" + Hash64().Add(text).Hex() + "\""};
    }
    return files;
}

}  // namespace

const GalleryFile* FindGalleryFile(std::string_view rest)
{
    static const auto files = makeFiles();
    for (std::size_t i = 0; i < kAddresses.size(); ++i)
        if (kAddresses[i].rest == rest)
            return &files[i];
    return nullptr;
}

}  // namespace lumarind
