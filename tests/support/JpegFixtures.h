#pragma once

#include <turbojpeg.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "previews/ImageSize.h"

namespace lumarind::test {

using Bytes = std::vector<unsigned char>;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

inline constexpr Rgb kRed{220, 20, 30};
inline constexpr Rgb kGrey{128, 128, 128};

// A JPEG picture painted pixel by pixel, made with TurboJPEG. `subsampling`
// TJSAMP_GRAY gives a grey one; `cmyk` a four-colour (YCCK) one.
struct JpegSpec {
    int width = 64;
    int height = 32;
    std::function<Rgb(int x, int y)> paint = [](int, int) { return kGrey; };
    int subsampling = TJSAMP_420;
    bool cmyk = false;
};
Bytes MakeJpeg(const JpegSpec& spec);

// A picture whose top-left corner (a quarter of each side) is red, the rest
// grey: where the red ends up shows how it was turned.
Bytes CornerPicture(int width, int height);

// The same bytes with an EXIF segment (made with libexif) right after SOI.
struct ExifSpec {
    std::optional<int> orientation;
    std::optional<std::string> dateTimeOriginal;
    std::optional<std::string> dateTime;
};
Bytes WithExif(const Bytes& jpeg, const ExifSpec& exif);
Bytes WithOrientation(const Bytes& jpeg, int orientation);

// The decoded RGB pixels of a JPEG picture.
struct DecodedPicture {
    ImageSize size;
    std::vector<unsigned char> rgb;
    Rgb At(int x, int y) const;
};
DecodedPicture Decode(const Bytes& jpeg);

// The markers of a JPEG stream up to its first scan (0xD8, 0xE0, 0xDB...),
// and the sampling factors of its frame header, "2x2 1x1 1x1" for 4:2:0.
struct JpegLayout {
    std::vector<int> markers;
    std::string sampling;
};
JpegLayout ReadLayout(const Bytes& jpeg);

// Near enough after lossy compression.
bool Near(Rgb actual, Rgb expected, int tolerance = 24);

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace lumarind::test
