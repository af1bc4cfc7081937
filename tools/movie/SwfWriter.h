#pragma once

#include <cstdint>
#include <vector>

namespace lumarind::movie {

// What a movie's header and first tags say about its stage.
struct MovieSettings {
    int width = 550;   // pixels
    int height = 400;  // pixels
    double frameRate = 24;
    std::uint32_t background = 0xFFFFFF;  // 0xRRGGBB
};

// Lays out a one-frame SWF 7 movie: header, background, one DoAction, and
// compresses it ("CWS": everything after the 8-byte header is one zlib stream).
class SwfWriter {
public:
    static constexpr std::uint8_t kVersion = 7;

    static std::vector<std::uint8_t> movie(const MovieSettings& settings, const std::vector<std::uint8_t>& actions);

private:
    static void tag(std::vector<std::uint8_t>& out, int code, const std::vector<std::uint8_t>& body);
    static std::vector<std::uint8_t> rect(int widthTwips, int heightTwips);
};

}  // namespace lumarind::movie
