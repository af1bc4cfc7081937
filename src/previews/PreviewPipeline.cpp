#include "previews/PreviewPipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/UniqueFd.h"
#include "previews/EPreviewError.h"
#include "previews/Orientation.h"
#include "previews/PreviewConstants.h"

namespace lumarind {

namespace {

ImageSize PlaneSize(int component, ImageSize size, int subsampling)
{
    return {tjPlaneWidth(component, size.width, subsampling), tjPlaneHeight(component, size.height, subsampling)};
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

void ReadWholeFile(const std::filesystem::path& path, std::vector<unsigned char>& bytes)
{
    const auto fail = [&](int error) {
        return EPreviewError("Cannot read the file: " + std::string(std::strerror(error)));
    };
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0)
        throw fail(errno);
    if (!S_ISREG(status.st_mode))
        throw EPreviewError("Not a regular file");
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw fail(errno);
        if (got == 0)
            break;  // shorter than it was a moment ago: what is there is the picture
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
}

PreviewPipeline::PreviewPipeline()
    : decompressor_(TurboJpeg::Kind::Decompressor), compressor_(TurboJpeg::Kind::Compressor)
{
}

MadePreviews PreviewPipeline::MakeFromFile(const std::filesystem::path& path)
{
    ReadWholeFile(path, fileBytes_);
    return Make(fileBytes_);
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
    for (int c = 0; c < count; ++c)
        OrientPlane(resized_[static_cast<std::size_t>(c)], made.facts.orientation, upright_[static_cast<std::size_t>(c)]);
    made.preview = Encode(upright_, count);

    ResizePlanes(upright_, count, FitInside(upright_[0].Size(), kThumbBound), thumb_);
    made.thumb = Encode(thumb_, count);
    return made;
}

int PreviewPipeline::Decode(std::span<const unsigned char> jpeg, const JpegHeader& header, ImageSize size)
{
    // Four-colour pictures and unusual subsampling have no Y/Cb/Cr planes
    // to decode into.
    if (header.colorspace == TJCS_CMYK || header.colorspace == TJCS_YCCK || header.subsampling < 0)
        return DecodeThroughRgb(jpeg, size);
    const int count = header.subsampling == TJSAMP_GRAY ? 1 : 3;
    unsigned char* planes[3] = {};
    int strides[3] = {};
    for (int c = 0; c < count; ++c) {
        Plane& plane = decoded_[static_cast<std::size_t>(c)];
        plane.Resize(PlaneSize(c, size, header.subsampling));
        planes[c] = plane.samples.data();
        strides[c] = plane.width;
    }
    if (tjDecompressToYUVPlanes(decompressor_.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), planes,
                                size.width, strides, size.height, 0) != 0 &&
        !decompressor_.OnlyWarned())
        throw EPreviewError("Cannot decode the picture: " + decompressor_.ErrorText());
    return count;
}

int PreviewPipeline::DecodeThroughRgb(std::span<const unsigned char> jpeg, ImageSize size)
{
    rgb_.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 3);
    if (tjDecompress2(decompressor_.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), rgb_.data(),
                      size.width, 0, size.height, TJPF_RGB, 0) != 0 &&
        !decompressor_.OnlyWarned())
        throw EPreviewError("Cannot decode the picture: " + decompressor_.ErrorText());
    unsigned char* planes[3] = {};
    int strides[3] = {};
    for (int c = 0; c < 3; ++c) {
        Plane& plane = decoded_[static_cast<std::size_t>(c)];
        plane.Resize(size);
        planes[c] = plane.samples.data();
        strides[c] = plane.width;
    }
    if (tjEncodeYUVPlanes(compressor_.get(), rgb_.data(), size.width, 0, size.height, TJPF_RGB, planes, strides,
                          TJSAMP_444, 0) != 0)
        throw EPreviewError("Cannot convert the picture's colours: " + compressor_.ErrorText());
    return 3;
}

void PreviewPipeline::ResizePlanes(const Planes& from, int count, ImageSize size, Planes& to)
{
    // Every picture made is 4:2:0: chroma at half the size on both axes.
    for (int c = 0; c < count; ++c) {
        const auto index = static_cast<std::size_t>(c);
        to[index].Resize(PlaneSize(c, size, count == 1 ? TJSAMP_GRAY : TJSAMP_420));
        resampler_.Resample(from[index], to[index]);
    }
}

EncodedPicture PreviewPipeline::Encode(const Planes& planes, int count)
{
    const unsigned char* sources[3] = {};
    int strides[3] = {};
    for (int c = 0; c < count; ++c) {
        sources[c] = planes[static_cast<std::size_t>(c)].samples.data();
        strides[c] = planes[static_cast<std::size_t>(c)].width;
    }
    EncodedPicture encoded;
    encoded.size = planes[0].Size();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int result = tjCompressFromYUVPlanes(compressor_.get(), sources, encoded.size.width, strides,
                                               encoded.size.height, count == 1 ? TJSAMP_GRAY : TJSAMP_420, &buffer,
                                               &size, kJpegQuality, 0);
    const TurboBuffer owner(buffer);
    if (result != 0)
        throw EPreviewError("Cannot encode the preview: " + compressor_.ErrorText());
    encoded.jpeg.assign(buffer, buffer + size);
    return encoded;
}

}  // namespace lumarind
