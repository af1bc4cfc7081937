#include "previews/ExifFacts.h"

#include <libexif/exif-data.h>

#include <cstring>
#include <memory>

namespace lumarind {

namespace {

constexpr unsigned char kMarkerStart = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kApp1 = 0xE1;
constexpr std::string_view kExifHeader{"Exif\0\0", 6};

struct ExifDataFree {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

std::string EntryText(ExifEntry* entry)
{
    if (entry == nullptr || entry->format != EXIF_FORMAT_ASCII || entry->data == nullptr)
        return {};
    const auto* text = reinterpret_cast<const char*>(entry->data);
    return std::string(text, strnlen(text, entry->size));
}

bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value)
{
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::span<const unsigned char> FindExifSegment(std::span<const unsigned char> jpeg)
{
    if (jpeg.size() < 4 || jpeg[0] != kMarkerStart || jpeg[1] != kStartOfImage)
        return {};
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != kMarkerStart)
            return {};
        const unsigned char marker = jpeg[at + 1];
        if (marker == kMarkerStart) {  // fill byte
            ++at;
            continue;
        }
        if (marker == kStartOfScan || marker == kEndOfImage)
            return {};
        const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size())
            return {};
        const auto payload = jpeg.subspan(at + 4, length - 2);
        if (marker == kApp1 && payload.size() >= kExifHeader.size() &&
            std::memcmp(payload.data(), kExifHeader.data(), kExifHeader.size()) == 0)
            return payload;
        at += 2 + length;
    }
    return {};
}

ExifFacts ReadExifFacts(std::span<const unsigned char> exifSegment)
{
    ExifFacts facts;
    if (exifSegment.empty())
        return facts;
    std::unique_ptr<ExifData, ExifDataFree> data(exif_data_new());
    if (!data)
        return facts;
    // Read what is there and nothing else: following the standard would add
    // "missing" entries, among them a DateTime of now.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(data.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    exif_data_load_data(data.get(), exifSegment.data(), static_cast<unsigned>(exifSegment.size()));

    ExifEntry* orientation = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (orientation != nullptr && orientation->format == EXIF_FORMAT_SHORT && orientation->size >= 2) {
        const int value = exif_get_short(orientation->data, exif_data_get_byte_order(data.get()));
        if (value >= 1 && value <= 8)
            facts.orientation = value;
    }
    facts.taken = IsoDateFromExif(
        EntryText(exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL)));
    if (!facts.taken)
        facts.taken = IsoDateFromExif(EntryText(exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_DATE_TIME)));
    return facts;
}

std::optional<std::string> IsoDateFromExif(std::string_view exifDate)
{
    // YYYY:MM:DD HH:MM:SS
    if (exifDate.size() < 19 || exifDate[4] != ':' || exifDate[7] != ':' || exifDate[10] != ' ' ||
        exifDate[13] != ':' || exifDate[16] != ':')
        return std::nullopt;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Digits(exifDate, 0, 4, year) || !Digits(exifDate, 5, 2, month) || !Digits(exifDate, 8, 2, day) ||
        !Digits(exifDate, 11, 2, hour) || !Digits(exifDate, 14, 2, minute) || !Digits(exifDate, 17, 2, second))
        return std::nullopt;
    if (year == 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::string iso(exifDate.substr(0, 19));
    iso[4] = '-';
    iso[7] = '-';
    iso[10] = 'T';
    return iso;
}

}  // namespace lumarind
