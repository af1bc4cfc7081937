#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumarind {

struct ExifFacts {
    int orientation = 1;
    std::optional<std::string> taken;
};

// The payload of the JPEG's EXIF segment (APP1 starting "Exif\0\0"), empty
// when there is none before the image data.
std::span<const unsigned char> FindExifSegment(std::span<const unsigned char> jpeg);

// Orientation (1 when missing or invalid) and date taken from an EXIF
// segment's payload: DateTimeOriginal, else DateTime.
ExifFacts ReadExifFacts(std::span<const unsigned char> exifSegment);

// "YYYY:MM:DD HH:MM:SS" as ISO 8601 "YYYY-MM-DDTHH:MM:SS"; nothing for a
// blank, zero or malformed date.
std::optional<std::string> IsoDateFromExif(std::string_view exifDate);

}  // namespace lumarind
