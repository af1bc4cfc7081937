#include "SwfWriter.h"

#include <zlib.h>

#include <cmath>
#include <stdexcept>

namespace lumarind::movie {
namespace {

constexpr int kTwipsPerPixel = 20;
constexpr int kTagEnd = 0;
constexpr int kTagShowFrame = 1;
constexpr int kTagSetBackgroundColor = 9;
constexpr int kTagDoAction = 12;
constexpr std::size_t kShortTagMax = 0x3E;  // 0x3F marks a long tag

void putU16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

void SwfWriter::tag(std::vector<std::uint8_t>& out, int code, const std::vector<std::uint8_t>& body)
{
    if (body.size() <= kShortTagMax) {
        putU16(out, static_cast<unsigned>(code << 6) | static_cast<unsigned>(body.size()));
    } else {
        putU16(out, static_cast<unsigned>(code << 6) | 0x3F);
        putU32(out, static_cast<std::uint32_t>(body.size()));
    }
    out.insert(out.end(), body.begin(), body.end());
}

// RECT: 5 bits giving the field width, then Xmin, Xmax, Ymin, Ymax; Xmin and
// Ymin are 0 here.
std::vector<std::uint8_t> SwfWriter::rect(int widthTwips, int heightTwips)
{
    int bits = 1;  // a sign bit
    for (int value : {widthTwips, heightTwips})
        while ((value >> (bits - 1)) != 0)
            ++bits;
    std::vector<std::uint8_t> out;
    std::uint32_t accumulator = 0;
    int used = 0;
    auto put = [&](std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            accumulator = (accumulator << 1) | ((value >> i) & 1);
            if (++used == 8) {
                out.push_back(static_cast<std::uint8_t>(accumulator));
                accumulator = 0;
                used = 0;
            }
        }
    };
    put(static_cast<std::uint32_t>(bits), 5);
    for (int value : {0, widthTwips, 0, heightTwips})
        put(static_cast<std::uint32_t>(value), bits);
    if (used > 0)
        out.push_back(static_cast<std::uint8_t>(accumulator << (8 - used)));
    return out;
}

std::vector<std::uint8_t> SwfWriter::movie(const MovieSettings& settings, const std::vector<std::uint8_t>& actions)
{
    if (settings.width <= 0 || settings.height <= 0 || settings.width > 8191 || settings.height > 8191)
        throw std::runtime_error("the stage must measure 1 to 8191 pixels each way");
    if (!(settings.frameRate > 0 && settings.frameRate < 256))
        throw std::runtime_error("the frame rate must lie between 0 and 256");

    std::vector<std::uint8_t> body = rect(settings.width * kTwipsPerPixel, settings.height * kTwipsPerPixel);
    putU16(body, static_cast<unsigned>(std::lround(settings.frameRate * 256)));  // 8.8 fixed point
    putU16(body, 1);                                                                // frame count
    tag(body, kTagSetBackgroundColor,
        {static_cast<std::uint8_t>(settings.background >> 16), static_cast<std::uint8_t>(settings.background >> 8),
         static_cast<std::uint8_t>(settings.background)});
    tag(body, kTagDoAction, actions);
    tag(body, kTagShowFrame, {});
    tag(body, kTagEnd, {});

    std::vector<std::uint8_t> out = {'C', 'W', 'S', kVersion};
    putU32(out, static_cast<std::uint32_t>(8 + body.size()));  // the uncompressed length, header included
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, body.data(), static_cast<uLong>(body.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib could not compress the movie");
    out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    return out;
}

}  // namespace lumarind::movie
