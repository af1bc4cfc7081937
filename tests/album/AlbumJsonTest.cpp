/*
 * Checks the JSON that AlbumJson makes from album settings and a picture list. The title's quotes
 * come out escaped, each picture goes on its own line, and missing picture fields become null. The
 * typed interval always turns into a number the page can use, falling back to 3.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "album/AlbumJson.h"

namespace lumarind {
namespace {

TEST(AlbumJsonTest, DescribesTheAlbumAndEachPicture)
{
    AlbumSettings settings;
    // The quotes must come out escaped while the accented letters pass through unchanged.
    settings.title = "été \"à\" Kyoto";
    settings.interval = "5";
    // fade and shuffle are integers here; 1 and 0 come out as JSON true and false, with shuffle
    // written under the key random.
    settings.fade = 1;
    settings.shuffle = 0;
    // The second picture has no size, date, preview or thumbnail, and each of these must become
    // null.
    const std::vector<AlbumJsonPicture> pictures = {
        {"/Sunset.jpg", "Sunset.jpg", 4032, 3024, "2024-05-01T18:30:00", 3400000, "/.lumarind/p/ab12.jpg",
         "/.lumarind/t/ab12.jpg"},
        {"/Trips/Tom%20%26%20Jerry.jpg", "Tom & Jerry.jpg", std::nullopt, std::nullopt, std::nullopt, 12,
         std::nullopt, std::nullopt},
    };
    EXPECT_EQ(AlbumJson(settings, pictures),
              "{\"title\":\"été \\\"à\\\" Kyoto\",\"interval\":5,\"fade\":true,\"random\":false,\"pictures\":[\n"
              "{\"url\":\"/Sunset.jpg\",\"name\":\"Sunset.jpg\",\"width\":4032,\"height\":3024,"
              "\"taken\":\"2024-05-01T18:30:00\",\"bytes\":3400000,\"preview\":\"/.lumarind/p/ab12.jpg\","
              "\"thumb\":\"/.lumarind/t/ab12.jpg\"},\n"
              "{\"url\":\"/Trips/Tom%20%26%20Jerry.jpg\",\"name\":\"Tom & Jerry.jpg\",\"width\":null,"
              "\"height\":null,\"taken\":null,\"bytes\":12,\"preview\":null,\"thumb\":null}]}\n");
}

// The interval is typed as text; the page needs a number it can use.
TEST(AlbumJsonTest, TheIntervalIsAlwaysAUsableNumber)
{
    const struct {
        const char* typed;
        const char* json;
    } cases[] = {{"3", "3"}, {" 2.5 ", "2.5"}, {"0", "3"}, {"-4", "3"}, {"abc", "3"}, {"", "3"},
                 {"5s", "3"}, {"1e9", "3"}, {"nan", "3"}};
    // Only a plain positive number of sensible size survives, with surrounding spaces trimmed;
    // zero, negatives, words, empty text, units, a huge exponent and nan all give 3.
    for (const auto& c : cases) {
        AlbumSettings settings;
        settings.interval = c.typed;
        settings.fade = 0;
        settings.shuffle = 1;
        // With no title set and no pictures, the JSON carries the default title and an empty
        // array.
        EXPECT_EQ(AlbumJson(settings, {}), std::string("{\"title\":\"Lumarind\",\"interval\":") + c.json +
                                               ",\"fade\":false,\"random\":true,\"pictures\":[]}\n")
            << '"' << c.typed << '"';
    }
}

}  // namespace
}  // namespace lumarind
