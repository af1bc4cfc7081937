#pragma once

#include <array>
#include <filesystem>
#include <span>
#include <vector>

#include "previews/ImageSize.h"
#include "previews/PictureFacts.h"
#include "previews/Plane.h"
#include "previews/Resampler.h"
#include "previews/TurboJpeg.h"

namespace lumarind {

struct EncodedPicture {
    ImageSize size;
    std::vector<unsigned char> jpeg;
};

struct MadePreviews {
    PictureFacts facts;
    EncodedPicture preview;  // fits in kPreviewBound, upright, no metadata
    EncodedPicture thumb;    // fits in kThumbBound, made from the preview
};

// Makes a picture's preview and thumbnail with one decode: the decoder's own
// scaling to the smallest size at or above the preview's, Lanczos-3 to the
// preview's size, the EXIF orientation applied, the thumbnail from the
// preview's pixels; all in Y/Cb/Cr planes, so that no colour conversion runs.
// One object per thread: it keeps its buffers from picture to picture.
class PreviewPipeline {
public:
    PreviewPipeline();

    // Throws EPreviewError with the reason when the picture cannot be made.
    MadePreviews Make(std::span<const unsigned char> jpeg);
    MadePreviews MakeFromFile(const std::filesystem::path& path);

private:
    using Planes = std::array<Plane, 3>;

    // The decoded planes at `size`; the number of planes (1 for grey).
    int Decode(std::span<const unsigned char> jpeg, const JpegHeader& header, ImageSize size);
    int DecodeThroughRgb(std::span<const unsigned char> jpeg, const JpegHeader& header, ImageSize size);
    // Sizes the planes of a picture of `size` as the codec lays them out.
    static void SizePlanes(Planes& planes, int count, ImageSize size, int subsampling);
    void ResizePlanes(const Planes& from, int count, ImageSize size, Planes& to);
    EncodedPicture Encode(Planes& planes, int count);

    TurboJpeg decompressor_;
    TurboJpeg compressor_;
    Resampler resampler_;
    std::vector<unsigned char> fileBytes_;
    std::vector<unsigned char> rgb_;
    Planes decoded_;
    Planes resized_;
    Planes upright_;
    Planes thumb_;
};

// The smallest size the decoder's scaling factors (at most 1) give that is
// at or above `target` on both sides.
ImageSize DecodeSize(ImageSize stored, ImageSize target);

// Reads a whole file into `bytes`, reusing its capacity. Throws EPreviewError.
void ReadWholeFile(const std::filesystem::path& path, std::vector<unsigned char>& bytes);

}  // namespace lumarind
