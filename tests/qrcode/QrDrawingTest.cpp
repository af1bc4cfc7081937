// The two drawings of a code, read back module by module.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "qrcode/QrCode.h"
#include "qrcode/QrHalfBlocks.h"
#include "qrcode/QrSvg.h"

namespace lumarind {
namespace {

// Width in modules of the light border that both drawings add on each side.
constexpr int kQuiet = QrCode::kQuietZone;

// Rows of modules, the quiet zone included; true is dark.
using Modules = std::vector<std::vector<bool>>;

// Reads the code into a square grid that includes the border; coordinates are shifted by kQuiet,
// so Dark is asked about positions outside the code, where it answers light.
Modules modulesOf(const QrCode& code)
{
    const int side = code.Size() + 2 * kQuiet;
    Modules modules(side, std::vector<bool>(side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            modules[y][x] = code.Dark(x - kQuiet, y - kQuiet);
    return modules;
}

// Returns the attribute's value from the first element of that name that carries it, or "(none)".
// The \s before the name keeps stroke-width from matching width.
std::string attribute(const std::string& svg, const std::string& element, const std::string& name)
{
    std::smatch match;
    const std::regex pattern("<" + element + "\\b[^>]*\\s" + name + "=\"([^\"]*)\"");
    return std::regex_search(svg, match, pattern) ? match[1].str() : "(none)";
}

// Built once as a function-local static and shared by the tests.
const QrCode& sampleCode()
{
    static const QrCode code("http://192.168.1.20:8080/.lumarind/");
    return code;
}

TEST(QrSvgTest, DrawsTheModulesOnAWhiteSquareSizedByThePage)
{
    const std::string svg = QrSvg(sampleCode());
    const int side = sampleCode().Size() + 2 * kQuiet;
    const std::string sideText = std::to_string(side);
    EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << svg;
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    EXPECT_EQ(attribute(svg, "svg", "viewBox"), "0 0 " + sideText + " " + sideText);
    EXPECT_EQ(attribute(svg, "svg", "shape-rendering"), "crispEdges");
    EXPECT_EQ(attribute(svg, "svg", "width"), "(none)") << "the page sizes it";
    EXPECT_EQ(attribute(svg, "svg", "height"), "(none)");
    EXPECT_EQ(attribute(svg, "rect", "width"), sideText);
    EXPECT_EQ(attribute(svg, "rect", "height"), sideText);
    EXPECT_EQ(attribute(svg, "rect", "fill"), "#fff");
    EXPECT_EQ(attribute(svg, "path", "fill"), "#000");
    EXPECT_LT(svg.find("<rect"), svg.find("<path")) << "the background is drawn first";
    EXPECT_EQ(svg.find("<path"), svg.rfind("<path")) << "one path";

    // The path is made of one-module-high rectangles: painted, they are the code.
    const std::string path = attribute(svg, "path", "d");
    Modules painted(side, std::vector<bool>(side));
    // Each rectangle is a horizontal run: move to x y, go right run modules, down one, back left
    // the same run, then close.
    const std::regex rectangle(R"(M(\d+) (\d+)h(\d+)v1h-(\d+)z)");
    std::size_t covered = 0;
    for (std::sregex_iterator it(path.begin(), path.end(), rectangle), end; it != end; ++it) {
        const auto& match = *it;
        // Matches must follow each other with no gap, counted by covered, so any text the regex
        // skips fails the test.
        ASSERT_EQ(match.position(), static_cast<std::ptrdiff_t>(covered)) << "nothing else in the path";
        covered += match.length();
        const int x = std::stoi(match[1]), y = std::stoi(match[2]), run = std::stoi(match[3]);
        // The leftward edge must equal the rightward one, or the shape is no rectangle.
        ASSERT_EQ(run, std::stoi(match[4]));
        ASSERT_LE(x + run, side);
        ASSERT_LT(y, side);
        for (int i = 0; i < run; ++i) {
            EXPECT_FALSE(painted[y][x + i]) << "painted twice at " << x + i << "," << y;
            painted[y][x + i] = true;
        }
    }
    EXPECT_EQ(covered, path.size());
    // The painted runs must cover exactly the dark modules, border included, and no light one.
    EXPECT_EQ(painted, modulesOf(sampleCode()));
}

// The half blocks of each line, read back into two rows of modules.
Modules readHalfBlocks(std::string text, QrTerminalColours colours)
{
    // The exact prefix and suffix expected around every line when colours are asked for; they are
    // compared literally.
    static const std::string kColours = "\x1b[30;47;107m";
    static const std::string kReset = "\x1b[0m";
    Modules rows;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        EXPECT_NE(end, std::string::npos) << "every line ends";
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (colours == QrTerminalColours::BlackOnWhite) {
            EXPECT_TRUE(line.starts_with(kColours) && line.ends_with(kReset)) << line;
            line = line.substr(kColours.size(), line.size() - kColours.size() - kReset.size());
        }
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << "colours only around the line";
        std::vector<bool> upper, lower;
        for (std::size_t i = 0; i < line.size();) {
            // A space is one byte, and each of the three block characters takes three bytes in
            // UTF-8, so every other cell is read in three-byte steps.
            const std::size_t length = line[i] == ' ' ? 1 : 3;
            const std::string cell = line.substr(i, length);
            i += length;
            EXPECT_TRUE(cell == " " || cell == "\u2580" || cell == "\u2584" || cell == "\u2588") << cell;
            // An upper half or a full block means the top module is dark; a lower half or a full
            // block means the bottom one is.
            upper.push_back(cell == "\u2580" || cell == "\u2588");
            lower.push_back(cell == "\u2584" || cell == "\u2588");
        }
        rows.push_back(upper);
        rows.push_back(lower);
    }
    return rows;
}

TEST(QrHalfBlocksTest, EachLineIsTwoRowsOfTheCodeWithItsQuietZone)
{
    for (const QrTerminalColours colours : {QrTerminalColours::None, QrTerminalColours::BlackOnWhite}) {
        SCOPED_TRACE(static_cast<int>(colours));
        const std::string text = QrHalfBlocks(sampleCode(), colours);
        Modules expected = modulesOf(sampleCode());
        // An odd number of rows: the last line's lower half is light.
        ASSERT_EQ(expected.size() % 2, 1u);
        // Adds one all-light row, side wide because the grid is square, so the expected rows pair
        // up with the two rows read from each line.
        expected.emplace_back(expected.size(), false);
        EXPECT_EQ(readHalfBlocks(text, colours), expected);
    }
}

}  // namespace
}  // namespace lumarind
