/*
 * Tests reading facts from JPEG bytes: the upright size according to the EXIF orientation, the
 * taken date from DateTimeOriginal with DateTime as the fallback, strict checks on EXIF date
 * strings, finding the EXIF APP1 segment, and clear errors for bytes that are not a JPEG. The
 * pictures come from fixture helpers that make a plain JPEG and add EXIF fields to it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "JpegFixtures.h"
#include "previews/EPreviewError.h"
#include "previews/ExifFacts.h"
#include "previews/PictureFacts.h"

namespace lumarind::test {
namespace {

TEST(PictureFactsTest, UprightSizeFollowsTheOrientation)
{
    const Bytes stored = CornerPicture(40, 24);
    struct Case {
        std::optional<int> orientation;
        int expectedOrientation;
        int width, height;
    };
    // Orientations 5 to 8 involve a quarter turn, so width and height swap; 0 and 9 lie outside
    // the EXIF range 1 to 8 and count as 1.
    const Case cases[] = {
        {std::nullopt, 1, 40, 24}, {1, 1, 40, 24}, {2, 2, 40, 24}, {3, 3, 40, 24}, {4, 4, 40, 24},
        {5, 5, 24, 40}, {6, 6, 24, 40}, {7, 7, 24, 40}, {8, 8, 24, 40},
        {0, 1, 40, 24}, {9, 1, 40, 24},  // out of range: as stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation.value_or(-1));
        const PictureFacts facts =
            ReadPictureFacts(c.orientation ? WithOrientation(stored, *c.orientation) : stored);
        EXPECT_EQ(facts.orientation, c.expectedOrientation);
        EXPECT_EQ(facts.width, c.width);
        EXPECT_EQ(facts.height, c.height);
    }
    // Without EXIF, the orientation is 1 and there is no taken date.
    EXPECT_EQ(ReadPictureFacts(stored), (PictureFacts{40, 24, 1, std::nullopt}));
}

TEST(PictureFactsTest, TakenIsTheOriginalDateElseTheFileDate)
{
    const Bytes stored = CornerPicture(16, 16);
    struct Case {
        ExifSpec exif;
        std::optional<std::string> taken;
    };
    // Each valid date in colon form becomes ISO form with a T, for example 2023:07:14 18:05:09
    // becomes 2023-07-14T18:05:09.
    const Case cases[] = {
        // orientation, DateTimeOriginal, DateTime
        {{std::nullopt, "2023:07:14 18:05:09", "2024:01:02 03:04:05"}, "2023-07-14T18:05:09"},
        {{std::nullopt, std::nullopt, "2024:01:02 03:04:05"}, "2024-01-02T03:04:05"},
        {{std::nullopt, "0000:00:00 00:00:00", "2024:01:02 03:04:05"}, "2024-01-02T03:04:05"},
        {{std::nullopt, "                   ", std::nullopt}, std::nullopt},
        {{6, std::nullopt, std::nullopt}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exif.dateTimeOriginal.value_or("-") + " / " + c.exif.dateTime.value_or("-"));
        EXPECT_EQ(ReadPictureFacts(WithExif(stored, c.exif)).taken, c.taken);
    }
}

TEST(PictureFactsTest, ExifDatesAreCheckedBeforeTheyAreUsed)
{
    // Rejected: month 13, day 00, hour 24, dashes instead of colons, missing seconds, a letter in
    // the year, and an empty string.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"2021:12:31 23:59:59", "2021-12-31T23:59:59"},
        {"2021:12:31 23:59:59\0garbage", "2021-12-31T23:59:59"},
        {"2021:13:01 00:00:00", std::nullopt},
        {"2021:12:00 00:00:00", std::nullopt},
        {"2021:12:01 24:00:00", std::nullopt},
        {"2021-12-01 10:00:00", std::nullopt},
        {"2021:12:01 10:00", std::nullopt},
        {"20a1:12:01 10:00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [exif, iso] : cases)
        EXPECT_EQ(IsoDateFromExif(exif), iso) << exif;
}

TEST(PictureFactsTest, TheExifSegmentIsFoundBehindOtherSegmentsOnly)
{
    const Bytes plain = CornerPicture(16, 16);  // SOI, JFIF APP0, ... SOS
    EXPECT_TRUE(FindExifSegment(plain).empty());
    const Bytes withExif = WithOrientation(plain, 3);
    // The size difference is the APP1 segment that WithOrientation adds; the test takes it to sit
    // right after the 2-byte SOI.
    const auto app1Length = static_cast<long>(withExif.size() - plain.size());
    // 2 bytes of SOI, 2 of APP0 marker and 16 for the JFIF segment (its length field counts
    // itself), so 20 bytes come before the rest.
    constexpr long kSoiAndJfif = 2 + 2 + 16;
    // Behind the JFIF segment, as some programs write it.
    Bytes behindJfif(plain.begin(), plain.begin() + kSoiAndJfif);
    behindJfif.insert(behindJfif.end(), withExif.begin() + 2, withExif.begin() + 2 + app1Length);
    behindJfif.insert(behindJfif.end(), plain.begin() + kSoiAndJfif, plain.end());
    EXPECT_EQ(ReadPictureFacts(behindJfif).orientation, 3);
    // A segment length running past the end is no segment.
    Bytes cut(withExif.begin(), withExif.begin() + 30);
    EXPECT_TRUE(FindExifSegment(cut).empty());
}

TEST(PictureFactsTest, BytesThatAreNoJpegAreAClearError)
{
    const Bytes gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    const Bytes picture = CornerPicture(16, 16);
    const std::pair<Bytes, std::string> cases[] = {
        {{}, "The file is empty"},
        {gif, "Not a JPEG picture: .+"},
        {Bytes(picture.begin(), picture.begin() + 40), "Not a JPEG picture: .+"},  // ends in the header
    };
    for (const auto& [bytes, message] : cases) {
        try {
            ReadPictureFacts(bytes);
            ADD_FAILURE() << "no error for " << message;
        } catch (const EPreviewError& error) {
            EXPECT_THAT(error.what(), testing::MatchesRegex(message));
        }
    }
}

}  // namespace
}  // namespace lumarind::test
