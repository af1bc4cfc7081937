#pragma once

#include <cstddef>

namespace lumarind {

// A preview fills a large screen; a thumbnail a tile of the album's grid.
inline constexpr int kPreviewBound = 2048;
inline constexpr int kThumbBound = 512;
inline constexpr int kJpegQuality = 85;

// Past this a picture is refused rather than decoded: even scaled down by
// eight it would need more memory than a preview deserves.
inline constexpr long long kMaxPicturePixels = 1'000'000'000LL;

// A JPEG file starts with these two bytes (SOI).
inline constexpr std::size_t kJpegMarkerBytes = 2;
// Larger files are no pictures worth reading whole into memory.
inline constexpr std::size_t kMaxPictureBytes = 256u * 1024 * 1024;
// The file buffer a making thread keeps for the next picture, at most.
inline constexpr std::size_t kKeptFileBuffer = 32u * 1024 * 1024;

// Part of every entry's version: raise it when the pictures made change, so
// that cached previews and the browsers' copies are made again.
inline constexpr int kPipelineVersion = 1;

// A niceness the background threads run at: they give way to the server.
inline constexpr int kBackgroundNice = 19;

}  // namespace lumarind
