#include "JpegFixtures.h"

#include <libexif/exif-data.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace lumarind::test {

Bytes MakeJpeg(const JpegSpec& spec)
{
    const int channels = spec.cmyk ? 4 : 3;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(spec.width) * spec.height * channels);
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) {
            const Rgb colour = spec.paint(x, y);
            unsigned char* pixel = &pixels[(static_cast<std::size_t>(y) * spec.width + x) * channels];
            pixel[0] = static_cast<unsigned char>(colour.r);
            pixel[1] = static_cast<unsigned char>(colour.g);
            pixel[2] = static_cast<unsigned char>(colour.b);
            // Inverted ink as Adobe stores it: with K at 255 the colour
            // decodes as given.
            if (spec.cmyk)
                pixel[3] = 255;
        }
    tjhandle compressor = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(compressor, pixels.data(), spec.width, 0, spec.height,
                                   spec.cmyk ? TJPF_CMYK : TJPF_RGB, &jpeg, &size,
                                   spec.cmyk ? TJSAMP_444 : spec.subsampling, 95, 0);
    tjDestroy(compressor);
    if (result != 0)
        throw std::runtime_error("tjCompress2 failed");
    Bytes bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    return bytes;
}

Bytes CornerPicture(int width, int height)
{
    JpegSpec spec;
    spec.width = width;
    spec.height = height;
    spec.paint = [=](int x, int y) { return x < width / 4 && y < height / 4 ? kRed : kGrey; };
    return MakeJpeg(spec);
}

Bytes WithExif(const Bytes& jpeg, const ExifSpec& exif)
{
    ExifData* data = exif_data_new();
    exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_MOTOROLA);
    const auto add = [&](ExifIfd ifd, ExifTag tag) {
        ExifEntry* entry = exif_entry_new();
        exif_content_add_entry(data->ifd[ifd], entry);
        exif_entry_initialize(entry, tag);
        exif_entry_unref(entry);
        return entry;
    };
    const auto addText = [&](ExifIfd ifd, ExifTag tag, const std::string& text) {
        ExifEntry* entry = add(ifd, tag);
        // exif_entry_new allocates with malloc, so the text may replace the default.
        entry->data = static_cast<unsigned char*>(std::realloc(entry->data, text.size() + 1));
        std::memcpy(entry->data, text.c_str(), text.size() + 1);
        entry->size = static_cast<unsigned>(text.size() + 1);
        entry->components = entry->size;
    };
    if (exif.orientation) {
        ExifEntry* entry = add(EXIF_IFD_0, EXIF_TAG_ORIENTATION);
        exif_set_short(entry->data, EXIF_BYTE_ORDER_MOTOROLA, static_cast<ExifShort>(*exif.orientation));
    }
    if (exif.dateTime)
        addText(EXIF_IFD_0, EXIF_TAG_DATE_TIME, *exif.dateTime);
    if (exif.dateTimeOriginal)
        addText(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, *exif.dateTimeOriginal);

    unsigned char* saved = nullptr;
    unsigned int savedSize = 0;
    exif_data_save_data(data, &saved, &savedSize);
    exif_data_unref(data);
    if (saved == nullptr)
        throw std::runtime_error("exif_data_save_data failed");

    const std::size_t length = savedSize + 2;
    Bytes segment{0xFF, 0xE1, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length & 0xFF)};
    segment.insert(segment.end(), saved, saved + savedSize);
    Bytes out;
    out.reserve(jpeg.size() + segment.size());
    out.push_back(jpeg[0]);
    out.push_back(jpeg[1]);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    std::free(saved);
    return out;
}

Bytes WithOrientation(const Bytes& jpeg, int orientation)
{
    return WithExif(jpeg, {orientation, std::nullopt, std::nullopt});
}

Rgb DecodedPicture::At(int x, int y) const
{
    const unsigned char* pixel = &rgb[(static_cast<std::size_t>(y) * size.width + x) * 3];
    return {pixel[0], pixel[1], pixel[2]};
}

DecodedPicture Decode(const Bytes& jpeg)
{
    tjhandle decompressor = tjInitDecompress();
    DecodedPicture picture;
    int subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decompressor, jpeg.data(), jpeg.size(), &picture.size.width, &picture.size.height,
                            &subsampling, &colorspace) != 0) {
        tjDestroy(decompressor);
        throw std::runtime_error("not a JPEG");
    }
    picture.rgb.resize(static_cast<std::size_t>(picture.size.width) * picture.size.height * 3);
    const int result = tjDecompress2(decompressor, jpeg.data(), jpeg.size(), picture.rgb.data(), picture.size.width, 0,
                                     picture.size.height, TJPF_RGB, 0);
    tjDestroy(decompressor);
    if (result != 0)
        throw std::runtime_error("cannot decode");
    return picture;
}

JpegLayout ReadLayout(const Bytes& jpeg)
{
    JpegLayout layout;
    std::size_t at = 0;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const int marker = jpeg[at + 1];
        layout.markers.push_back(marker);
        if (marker == 0xD8) {
            at += 2;
            continue;
        }
        if (marker == 0xDA)
            break;
        const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
        if (marker >= 0xC0 && marker <= 0xC2) {
            const int components = jpeg[at + 9];
            for (int c = 0; c < components; ++c) {
                const int factors = jpeg[at + 11 + c * 3];
                if (c > 0)
                    layout.sampling += ' ';
                layout.sampling += std::to_string(factors >> 4) + "x" + std::to_string(factors & 15);
            }
        }
        at += 2 + length;
    }
    return layout;
}

bool Near(Rgb actual, Rgb expected, int tolerance)
{
    return std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
           std::abs(actual.b - expected.b) <= tolerance;
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace lumarind::test
