#include "previews/PreviewPipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/TryFinally.h"
#include "base/UniqueFd.h"
#include "previews/EPreviewError.h"
#include "previews/Orientation.h"
#include "previews/PreviewConstants.h"

namespace lumarind {

namespace {

// Every picture made is 4:2:0 (chroma at half the size on both axes), or grey.
int OutputSubsampling(int planeCount)
{
    return planeCount == 1 ? TJSAMP_GRAY : TJSAMP_420;
}

}  // namespace

ImageSize DecodeSize(ImageSize stored, ImageSize target)
{
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    ImageSize best = stored;
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor factor = factors[i];
        if (factor.num > factor.denom)
            continue;
        const ImageSize scaled{TJSCALED(stored.width, factor), TJSCALED(stored.height, factor)};
        if (scaled.width >= target.width && scaled.height >= target.height && scaled.width < best.width)
            best = scaled;
    }
    return best;
}

// Reads into `bytes` from `from` on until `bytes` is full or the file ends;
// returns how many bytes it holds then.
std::size_t readUpTo(int fd, std::vector<unsigned char>& bytes, std::size_t from)
{
    std::size_t done = from;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EPreviewError("Cannot read the file: " + std::string(std::strerror(errno)));
        if (got == 0)
            break;  // shorter than it was a moment ago: what is there is the picture
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// A whole JPEG file. Anything else is refused after its first bytes, and a
// file too large to be a picture before it is read at all.
void ReadWholeFile(const std::filesystem::path& path, std::vector<unsigned char>& bytes)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0)
        throw EPreviewError("Cannot read the file: " + std::string(std::strerror(errno)));
    if (!S_ISREG(status.st_mode))
        throw EPreviewError("Not a regular file");
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size == 0)
        throw EPreviewError("The file is empty");
    if (size > kMaxPictureBytes)
        throw EPreviewError("Too large for a picture: " + std::to_string(size) + " bytes");
    bytes.resize(std::min(size, kJpegMarkerBytes));
    const std::size_t start = readUpTo(fd.get(), bytes, 0);
    if (start < kJpegMarkerBytes || bytes[0] != 0xFF || bytes[1] != 0xD8)
        throw EPreviewError("Not a JPEG picture: it does not start as one");
    bytes.resize(size);
    bytes.resize(readUpTo(fd.get(), bytes, start));
}

PreviewPipeline::PreviewPipeline()
    : decompressor_(TurboJpeg::Kind::Decompressor), compressor_(TurboJpeg::Kind::Compressor)
{
}

MadePreviews PreviewPipeline::MakeFromFile(const std::filesystem::path& path)
{
    // The buffer is kept from picture to picture, except after a rare large
    // one, whose memory would otherwise stay with the thread.
    MadePreviews made;
    TryFinally(
        [&] {
            ReadWholeFile(path, fileBytes_);
            made = Make(fileBytes_);
        },
        [this] {
            if (fileBytes_.capacity() > kKeptFileBuffer)
                std::vector<unsigned char>().swap(fileBytes_);
        });
    return made;
}

MadePreviews PreviewPipeline::Make(std::span<const unsigned char> jpeg)
{
    MadePreviews made;
    JpegHeader header;
    made.facts = ReadPictureFacts(decompressor_, jpeg, header);

    // The bound is a square, so the preview's size in the stored frame is
    // the upright one turned back.
    const ImageSize target = FitInside(header.stored, kPreviewBound);
    const int count = Decode(jpeg, header, DecodeSize(header.stored, target));
    ResizePlanes(decoded_, count, target, resized_);
    Planes* preview = &resized_;
    if (made.facts.orientation != 1) {
        const ImageSize upright = SwapsSides(made.facts.orientation) ? ImageSize{target.height, target.width} : target;
        SizePlanes(upright_, count, upright, OutputSubsampling(count));
        for (std::size_t c = 0; c < static_cast<std::size_t>(count); ++c)
            OrientPlane(resized_[c], made.facts.orientation, upright_[c]);
        preview = &upright_;
    }
    made.preview = Encode(*preview, count);

    ResizePlanes(*preview, count, FitInside((*preview)[0].Size(), kThumbBound), thumb_);
    made.thumb = Encode(thumb_, count);
    return made;
}

int PreviewPipeline::Decode(std::span<const unsigned char> jpeg, const JpegHeader& header, ImageSize size)
{
    // Four-colour pictures and unusual subsampling have no Y/Cb/Cr planes
    // to decode into.
    if (header.colorspace == TJCS_CMYK || header.colorspace == TJCS_YCCK || header.subsampling < 0)
        return DecodeThroughRgb(jpeg, header, size);
    const int count = header.subsampling == TJSAMP_GRAY ? 1 : 3;
    SizePlanes(decoded_, count, size, header.subsampling);
    unsigned char* planes[3] = {};
    int strides[3] = {};
    for (std::size_t c = 0; c < static_cast<std::size_t>(count); ++c) {
        planes[c] = decoded_[c].samples.data();
        strides[c] = decoded_[c].stride;
    }
    if (tjDecompressToYUVPlanes(decompressor_.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), planes,
                                size.width, strides, size.height, 0) != 0 &&
        !decompressor_.OnlyWarned())
        throw EPreviewError("Cannot decode the picture: " + decompressor_.ErrorText());
    return count;
}

int PreviewPipeline::DecodeThroughRgb(std::span<const unsigned char> jpeg, const JpegHeader& header, ImageSize size)
{
    const bool cmyk = header.colorspace == TJCS_CMYK || header.colorspace == TJCS_YCCK;
    const std::size_t pixels = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    rgb_.resize(pixels * (cmyk ? 4 : 3));
    if (tjDecompress2(decompressor_.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), rgb_.data(),
                      size.width, 0, size.height, cmyk ? TJPF_CMYK : TJPF_RGB, 0) != 0 &&
        !decompressor_.OnlyWarned())
        throw EPreviewError("Cannot decode the picture: " + decompressor_.ErrorText());
    if (cmyk) {
        // The decoder gives no RGB for four colours. The inks come inverted,
        // as Adobe writes them: each colour is its value scaled by black's.
        for (std::size_t i = 0; i < pixels; ++i) {
            const unsigned black = rgb_[i * 4 + 3];
            for (std::size_t c = 0; c < 3; ++c)
                rgb_[i * 3 + c] = static_cast<unsigned char>(rgb_[i * 4 + c] * black / 255);
        }
        rgb_.resize(pixels * 3);
    }
    SizePlanes(decoded_, 3, size, TJSAMP_444);
    unsigned char* planes[3] = {};
    int strides[3] = {};
    for (std::size_t c = 0; c < 3; ++c) {
        planes[c] = decoded_[c].samples.data();
        strides[c] = decoded_[c].stride;
    }
    if (tjEncodeYUVPlanes(compressor_.get(), rgb_.data(), size.width, 0, size.height, TJPF_RGB, planes, strides,
                          TJSAMP_444, 0) != 0)
        throw EPreviewError("Cannot convert the picture's colours: " + compressor_.ErrorText());
    return 3;
}

void PreviewPipeline::SizePlanes(Planes& planes, int count, ImageSize size, int subsampling)
{
    for (int c = 0; c < count; ++c) {
        const ImageSize allocated{tjPlaneWidth(c, size.width, subsampling), tjPlaneHeight(c, size.height, subsampling)};
        // Chroma planes are exactly as large as the codec lays them out;
        // luma may have a padding column and row beyond the picture.
        planes[static_cast<std::size_t>(c)].Resize(c == 0 ? size : allocated, allocated);
    }
}

void PreviewPipeline::ResizePlanes(const Planes& from, int count, ImageSize size, Planes& to)
{
    SizePlanes(to, count, size, OutputSubsampling(count));
    for (std::size_t c = 0; c < static_cast<std::size_t>(count); ++c)
        resampler_.Resample(from[c], to[c]);
}

EncodedPicture PreviewPipeline::Encode(Planes& planes, int count)
{
    planes[0].FillPadding();
    const unsigned char* sources[3] = {};
    int strides[3] = {};
    for (std::size_t c = 0; c < static_cast<std::size_t>(count); ++c) {
        sources[c] = planes[c].samples.data();
        strides[c] = planes[c].stride;
    }
    EncodedPicture encoded;
    encoded.size = planes[0].Size();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int result = tjCompressFromYUVPlanes(compressor_.get(), sources, encoded.size.width, strides,
                                               encoded.size.height, OutputSubsampling(count), &buffer,
                                               &size, kJpegQuality, 0);
    const TurboBuffer owner(buffer);
    if (result != 0)
        throw EPreviewError("Cannot encode the preview: " + compressor_.ErrorText());
    encoded.jpeg.assign(buffer, buffer + size);
    return encoded;
}

}  // namespace lumarind
