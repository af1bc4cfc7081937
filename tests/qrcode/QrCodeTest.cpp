// The code itself: what a reader looks for before it reads any data.
#include "qrcode/QrCode.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ELmException.h"

namespace lumarind {
namespace {

// A finder pattern with its top left module at (x, y): a dark ring of 7, a
// light ring of 5, a dark square of 3, and a light border outside it.
bool finderAt(const QrCode& code, int x, int y)
{
    for (int dy = -1; dy <= 7; ++dy)
        for (int dx = -1; dx <= 7; ++dx) {
            const int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));
            const bool dark = ring == 3 || ring <= 1;
            if (code.Dark(x + dx, y + dy) != dark)
                return false;
        }
    return true;
}

// The 15 format bits of one of the two copies, in the order they were placed.
int formatBits(const QrCode& code, bool secondCopy)
{
    const int size = code.Size();
    int bits = 0;
    for (int i = 0; i < 15; ++i) {
        int x = 0;
        int y = 0;
        if (secondCopy) {
            x = i < 8 ? size - 1 - i : 8;
            y = i < 8 ? 8 : size - 15 + i;
        } else if (i < 6) {
            x = 8, y = i;
        } else if (i < 8) {
            x = 8, y = i + 1;
        } else if (i == 8) {
            x = 7, y = 8;
        } else {
            x = 14 - i, y = 8;
        }
        bits |= (code.Dark(x, y) ? 1 : 0) << i;
    }
    return bits;
}

// The error correction level a reader finds, from a valid format word:
// 0 for M, 1 for L, 2 for H, 3 for Q; -1 when the word is no format word.
int errorCorrectionLevel(const QrCode& code)
{
    const int bits = formatBits(code, false);
    if (bits != formatBits(code, true))
        return -1;
    const int word = bits ^ 0x5412;
    const int data = word >> 10;
    int remainder = data;
    for (int i = 0; i < 10; ++i)
        remainder = (remainder << 1) ^ ((remainder >> 9) * 0x537);
    if ((data << 10 | remainder) != word)
        return -1;
    return data >> 3;
}

bool timingPatterns(const QrCode& code)
{
    for (int i = 8; i < code.Size() - 8; ++i)
        if (code.Dark(i, 6) != (i % 2 == 0) || code.Dark(6, i) != (i % 2 == 0))
            return false;
    return true;
}

TEST(QrCodeTest, HasTheStructureReadersFindAtLevelMInEightBitMode)
{
    const std::string alphanumeric = "HTTP://192.168.100.200:65535/ABCDEFGHIJKLM";  // 42 bytes
    ASSERT_EQ(alphanumeric.size(), 42u);
    // Level M in 8-bit mode holds 42 bytes in version 3 and 2331 in version
    // 40: level L or Q, or the denser alphanumeric mode, would need another
    // version for some of these.
    const struct {
        std::string text;
        int version;
    } cases[] = {
        {"http://192.168.1.20:8080/.lumarind/", 3},
        {alphanumeric, 3},
        {alphanumeric + "N", 4},
        {std::string(21, '\0') + std::string(21, '\xff'), 3},
        {"http://b\xc3\xa4r.example/" + std::string(26, 'x'), 4},
        {std::string(QrCode::kMaxBytes, 'a'), 40},
    };
    for (const auto& [text, version] : cases) {
        SCOPED_TRACE(text.size());
        const QrCode code(text);
        EXPECT_EQ(code.Version(), version);
        EXPECT_EQ(code.Size(), 17 + 4 * code.Version());
        const int far = code.Size() - 7;
        EXPECT_TRUE(finderAt(code, 0, 0));
        EXPECT_TRUE(finderAt(code, far, 0));
        EXPECT_TRUE(finderAt(code, 0, far));
        EXPECT_FALSE(finderAt(code, far, far));
        EXPECT_TRUE(timingPatterns(code));
        EXPECT_TRUE(code.Dark(8, code.Size() - 8)) << "the dark module";
        EXPECT_EQ(errorCorrectionLevel(code), 0) << "level M";
        EXPECT_FALSE(code.Dark(-1, 0) || code.Dark(0, -1) || code.Dark(code.Size(), 0) || code.Dark(0, code.Size()))
            << "the quiet zone is light";
    }
}

TEST(QrCodeTest, TheModulesFollowTheText)
{
    EXPECT_EQ(QrCode("http://10.0.0.1:8080/"), QrCode("http://10.0.0.1:8080/"));
    EXPECT_NE(QrCode("http://10.0.0.1:8080/"), QrCode("http://10.0.0.2:8080/"));
}

TEST(QrCodeTest, RefusesATextItCannotHold)
{
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "A QR code needs a text to hold."},
        {std::string(QrCode::kMaxBytes + 1, 'a'), "The text is too long for a QR code: 2332 bytes, at most 2331."},
    };
    for (const auto& [text, message] : cases) {
        try {
            const QrCode code(text);
            ADD_FAILURE() << "made a code of " << text.size() << " bytes";
        } catch (const ELmException& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

}  // namespace
}  // namespace lumarind
