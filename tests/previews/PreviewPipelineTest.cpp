/*
 * Tests PreviewPipeline, which turns JPEG bytes into an upright preview and thumbnail. The tests
 * check that both fit their bounds and are never enlarged, that both are re-encoded as baseline
 * JPEG with 4:2:0 sampling or as grey and carry no metadata, that unreadable files give a stated
 * reason, and how DecodeSize picks a decoding scale. Pictures are built with fixture helpers and
 * checked by decoding them and sampling colours.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "JpegFixtures.h"
#include "TempDir.h"
#include "previews/EPreviewError.h"
#include "previews/PreviewPipeline.h"

namespace lumarind::test {
namespace {

enum class Corner { TopLeft, TopRight, BottomRight, BottomLeft };

// The colour near each corner, a twentieth of the sides in.
Rgb CornerColour(const DecodedPicture& picture, Corner corner)
{
    // Sampling a twentieth in stays clear of resampling at the edges; for 2048 wide, left is 102
    // and right 2048 − 1 − 102 = 1945.
    const int left = picture.size.width / 20, top = picture.size.height / 20;
    const int right = picture.size.width - 1 - left, bottom = picture.size.height - 1 - top;
    switch (corner) {
    case Corner::TopLeft: return picture.At(left, top);
    case Corner::TopRight: return picture.At(right, top);
    case Corner::BottomRight: return picture.At(right, bottom);
    case Corner::BottomLeft: return picture.At(left, bottom);
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

// What every picture made must be: baseline, no metadata, 4:2:0 (or grey).
void ExpectPlainBaseline(const Bytes& jpeg, const std::string& sampling)
{
    const JpegLayout layout = ReadLayout(jpeg);
    // 0xC0 is the baseline frame marker, 0xC2 the progressive one.
    EXPECT_THAT(layout.markers, testing::Contains(0xC0));  // SOF0: baseline
    EXPECT_THAT(layout.markers, testing::Not(testing::Contains(0xC2)));
    for (const int marker : layout.markers)
        EXPECT_FALSE(marker >= 0xE1 && marker <= 0xEF) << "metadata segment " << std::hex << marker;
    // "2x2 1x1 1x1" is the luma block size against the two chroma components, which is 4:2:0.
    EXPECT_EQ(layout.sampling, sampling);
}

TEST(PreviewPipelineTest, PixelsAreTurnedUprightInPreviewAndThumbnail)
{
    // Stored 2400 x 1200 with the red corner top left: decoded at 7/8, then
    // resampled to 2048 x 1024 before it is turned.
    const Bytes stored = CornerPicture(2400, 1200);
    // The upright position of the red corner for orientations 1 to 8, indexed by orientation − 1.
    const Corner redCorner[] = {Corner::TopLeft, Corner::TopRight, Corner::BottomRight, Corner::BottomLeft,
                                Corner::TopLeft, Corner::TopRight, Corner::BottomRight, Corner::BottomLeft};
    PreviewPipeline pipeline;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const MadePreviews made = pipeline.Make(WithOrientation(stored, orientation));
        const bool sideways = orientation >= 5;
        // 2400 × 1200 scaled into a 2048 bound gives 2048 × 1024, and into 512 gives 512 × 256;
        // sideways orientations swap the sides.
        EXPECT_EQ(made.preview.size, sideways ? ImageSize(1024, 2048) : ImageSize(2048, 1024));
        EXPECT_EQ(made.thumb.size, sideways ? ImageSize(256, 512) : ImageSize(512, 256));
        for (const Bytes* jpeg : {&made.preview.jpeg, &made.thumb.jpeg}) {
            const DecodedPicture picture = Decode(*jpeg);
            EXPECT_EQ(picture.size, jpeg == &made.preview.jpeg ? made.preview.size : made.thumb.size);
            for (const Corner corner : {Corner::TopLeft, Corner::TopRight, Corner::BottomRight, Corner::BottomLeft}) {
                const Rgb expected = corner == redCorner[orientation - 1] ? kRed : kGrey;
                const Rgb actual = CornerColour(picture, corner);
                EXPECT_TRUE(Near(actual, expected)) << "corner " << static_cast<int>(corner) << ": " << actual.r
                                                    << "," << actual.g << "," << actual.b;
            }
        }
    }
}

TEST(PreviewPipelineTest, SizesFitTheBoundsAndAreNeverEnlarged)
{
    const Rgb teal{40, 150, 160};
    struct Case {
        int width, height, subsampling;
        bool cmyk;
        ImageSize preview, thumb;
    };
    // Both sides fit within 2048 for the preview and 512 for the thumbnail, keeping proportions
    // and rounding to nearest: 1000 × 3000 gives 2048 / 3000 × 1000 ≈ 682.7, so 683. Output is
    // 4:2:0 whatever the input sampling or colour model.
    const Case cases[] = {
        {300, 200, TJSAMP_420, false, {300, 200}, {300, 200}},  // small: as it is
        {1024, 768, TJSAMP_420, false, {1024, 768}, {512, 384}},
        {4000, 1000, TJSAMP_420, false, {2048, 512}, {512, 128}},
        {1000, 3000, TJSAMP_420, false, {683, 2048}, {171, 512}},
        {3000, 2000, TJSAMP_422, false, {2048, 1365}, {512, 341}},
        {801, 601, TJSAMP_444, false, {801, 601}, {512, 384}},
        {640, 480, TJSAMP_444, true, {640, 480}, {512, 384}},  // four-colour
        {600, 400, TJSAMP_GRAY, false, {600, 400}, {512, 341}},
    };
    PreviewPipeline pipeline;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " subsampling " << c.subsampling
                                        << (c.cmyk ? " cmyk" : ""));
        const bool grey = c.subsampling == TJSAMP_GRAY;
        const MadePreviews made = pipeline.Make(
            MakeJpeg({c.width, c.height, [&](int, int) { return grey ? kGrey : teal; }, c.subsampling, c.cmyk}));
        EXPECT_EQ(made.facts.width, c.width);
        EXPECT_EQ(made.preview.size, c.preview);
        EXPECT_EQ(made.thumb.size, c.thumb);
        for (const Bytes* jpeg : {&made.preview.jpeg, &made.thumb.jpeg}) {
            ExpectPlainBaseline(*jpeg, grey ? "1x1" : "2x2 1x1 1x1");
            const DecodedPicture picture = Decode(*jpeg);
            const Rgb centre = picture.At(picture.size.width / 2, picture.size.height / 2);
            EXPECT_TRUE(Near(centre, grey ? kGrey : teal, 8)) << centre.r << "," << centre.g << "," << centre.b;
        }
    }
}

TEST(PreviewPipelineTest, TheExifDataIsNotCarriedOver)
{
    PreviewPipeline pipeline;
    const MadePreviews made = pipeline.Make(
        WithExif(CornerPicture(900, 700), {6, "2020:02:02 20:20:20", std::nullopt}));
    EXPECT_EQ(made.facts.taken, "2020-02-02T20:20:20");
    ExpectPlainBaseline(made.preview.jpeg, "2x2 1x1 1x1");
    ExpectPlainBaseline(made.thumb.jpeg, "2x2 1x1 1x1");
}

TEST(PreviewPipelineTest, AFileThatCannotBeDecodedIsAnErrorWithItsReason)
{
    TempDir folder;
    const Bytes good = CornerPicture(320, 240);
    WriteBytes(folder / "text.jpg", Bytes{'h', 'e', 'l', 'l', 'o'});
    WriteBytes(folder / "empty.jpg", Bytes{});
    WriteBytes(folder / "header.jpg", Bytes(good.begin(), good.begin() + 100));
    std::filesystem::create_directory(folder / "folder.jpg");
    // Larger than any picture, and never read: a sparse file takes no disk.
    std::filesystem::resize_file((WriteBytes(folder / "huge.jpg", good), folder / "huge.jpg"), 300ull << 20);
    const std::pair<std::string, std::string> cases[] = {
        {"huge.jpg", "Too large for a picture: 314572800 bytes"},
        {"text.jpg", "Not a JPEG picture: .+"},
        {"empty.jpg", "The file is empty"},
        {"header.jpg", "Not a JPEG picture: .+"},
        {"folder.jpg", "Not a regular file"},
        {"missing.jpg", "Cannot read the file: No such file or directory"},
    };
    PreviewPipeline pipeline;
    for (const auto& [name, message] : cases) {
        try {
            pipeline.MakeFromFile(folder / name);
            ADD_FAILURE() << "no error for " << name;
        } catch (const EPreviewError& error) {
            EXPECT_THAT(error.what(), testing::MatchesRegex(message)) << name;
        }
    }
    // A picture cut off within its image data shows what there is.
    const Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() * 3 / 4));
    EXPECT_EQ(pipeline.Make(cut).preview.size, ImageSize(320, 240));
}

TEST(PreviewPipelineTest, DecodingScalesToTheSmallestSizeAtOrAboveTheTarget)
{
    struct Case {
        ImageSize stored, target, decoded;
    };
    // The scale is n/8, and the smallest one where both sides reach the target wins: 4032 × 5/8 =
    // 2520 and 3024 × 5/8 = 1890, while 4/8 gives 2016 < 2048. For 3001 × 100, 5/8 gives 1875.6 <
    // 2048, so 6/8 gives 2250.75, rounded up to 2251, and 75.
    const Case cases[] = {
        {{4032, 3024}, {2048, 1536}, {2520, 1890}},  // 5/8: 1/2 would be 2016 wide
        {{4096, 3072}, {2048, 1536}, {2048, 1536}},  // exactly 1/2
        {{8000, 6000}, {512, 384}, {1000, 750}},     // 1/8, the smallest
        {{1000, 800}, {1000, 800}, {1000, 800}},     // never enlarged
        {{3001, 100}, {2048, 68}, {2251, 75}},       // 3/4: both sides count
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeSize(c.stored, c.target), c.decoded) << c.stored.width << "x" << c.stored.height;
}

}  // namespace
}  // namespace lumarind::test
