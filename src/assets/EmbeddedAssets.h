#pragma once

#include "assets/Assets.h"

// The table that tools/embed_assets.cpp generates at build time.
namespace lumarind::generated {

extern const Asset kAssets[];
extern const std::size_t kAssetCount;

}  // namespace lumarind::generated
