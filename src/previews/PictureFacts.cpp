/*
 * Reads a JPEG's header through TurboJPEG and its EXIF orientation and date, without decoding
 * pixels, and reports the size as the picture is shown upright. The one-argument form makes a
 * decompressor for each call; a caller reading many pictures passes its own and also gets the
 * header.
 */
#include "previews/PictureFacts.h"

#include "base/TextUtil.h"
#include "previews/EPreviewError.h"
#include "previews/ExifFacts.h"
#include "previews/PreviewConstants.h"
#include "previews/TurboJpeg.h"

namespace lumarind {

PictureFacts ReadPictureFacts(std::span<const unsigned char> jpeg)
{
    const TurboJpeg decompressor(TurboJpeg::Kind::Decompressor);
    JpegHeader header;
    return ReadPictureFacts(decompressor, jpeg, header);
}

PictureFacts ReadPictureFacts(const TurboJpeg& decompressor, std::span<const unsigned char> jpeg, JpegHeader& header)
{
    if (jpeg.empty())
        throw EPreviewError("The file is empty");
    if (tjDecompressHeader3(decompressor.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                            &header.stored.width, &header.stored.height, &header.subsampling,
                            &header.colorspace) != 0)
        throw EPreviewError("Not a JPEG picture: " + decompressor.ErrorText());
    // A header that parses but gives no positive size is refused as well.
    if (header.stored.width <= 0 || header.stored.height <= 0)
        throw EPreviewError("Not a JPEG picture: its header ends before the picture's size");
    // Multiplied as long long, so two large int sides cannot overflow before the comparison.
    if (static_cast<long long>(header.stored.width) * header.stored.height > kMaxPicturePixels)
        throw EPreviewError(Format("Too large a picture: %d x %d pixels", {header.stored.width, header.stored.height}));

    const ExifFacts exif = ReadExifFacts(FindExifSegment(jpeg));
    PictureFacts facts;
    facts.orientation = exif.orientation;
    facts.taken = exif.taken;
    // For orientation 6 and a stored 4000 x 3000, the facts say 3000 x 4000.
    facts.width = SwapsSides(exif.orientation) ? header.stored.height : header.stored.width;
    facts.height = SwapsSides(exif.orientation) ? header.stored.width : header.stored.height;
    return facts;
}

}  // namespace lumarind
