#pragma once

#include <optional>
#include <span>
#include <string>

#include "previews/ImageSize.h"

namespace lumarind {

// What the album needs to know of a picture without decoding its pixels.
struct PictureFacts {
    int width = 0;   // upright: as the picture is shown, after its orientation
    int height = 0;
    int orientation = 1;  // the EXIF orientation, 1 to 8
    std::optional<std::string> taken;  // "YYYY-MM-DDTHH:MM:SS", when the EXIF data says

    friend bool operator==(const PictureFacts&, const PictureFacts&) = default;
};

class TurboJpeg;

// What the JPEG header says of the stored pixels.
struct JpegHeader {
    ImageSize stored;    // before the orientation is applied
    int subsampling = 0;  // TJSAMP_*, -1 when unusual
    int colorspace = 0;   // TJCS_*
};

// Reads the JPEG header and the EXIF data of a whole JPEG file's bytes.
// Throws EPreviewError when the bytes are no JPEG picture.
PictureFacts ReadPictureFacts(std::span<const unsigned char> jpeg);
// The same with a decompressor the caller keeps, telling the header too.
PictureFacts ReadPictureFacts(const TurboJpeg& decompressor, std::span<const unsigned char> jpeg, JpegHeader& header);

// Orientations 5 to 8 turn the picture by a quarter: width and height swap.
constexpr bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace lumarind
