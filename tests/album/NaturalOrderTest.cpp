/*
 * Checks the natural ordering of picture names and the folder-grouped sort built on it. The first
 * test walks a list that is already in the wanted order and checks every neighbouring pair in both
 * directions. The second test shuffles paths, sorts them with SortByFolderNaturally and compares
 * the result with a fixed order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "album/NaturalOrder.h"

namespace lumarind {
namespace {

// Runs of digits compare by value and letters compare without case. So "2.jpg" precedes "10.jpg",
// "IMG2.jpg" precedes "img10.jpg", digit runs too long for 64 bits still compare correctly, and
// non-ASCII names land after "Zoo.jpg".
TEST(NaturalOrderTest, CountsNumbersAndIgnoresCase)
{
    // Each name comes before the next one.
    const std::vector<std::string> ordered = {
        "",         "01.jpg",    "1.jpg",    "2.jpg",   "10.jpg",   "DSC_0009.jpg", "dsc_10.jpg",
        "IMG2.jpg", "img10.jpg", "img10a.jpg", "img10b.jpg", "IMG_20240101_9.jpg", "img_20240101_10.jpg",
        "photo.jpg", "Photo2.jpg", "photo18446744073709551616.jpg", "photo18446744073709551617.jpg",
        "Zoo.jpg",  "été.jpg",
    };
    // Checking both directions on each neighbouring pair makes NaturalLess strict and consistent
    // along the whole list.
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        EXPECT_TRUE(NaturalLess(ordered[i], ordered[i + 1])) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_FALSE(NaturalLess(ordered[i + 1], ordered[i])) << ordered[i + 1] << " !< " << ordered[i];
    }
    // Equal names are not less than each other; names equal but for case
    // still have one order.
    EXPECT_FALSE(NaturalLess("a.jpg", "a.jpg"));
    // Exactly one direction must hold, so names that differ only by case still get a strict total
    // order.
    EXPECT_NE(NaturalLess("A.jpg", "a.jpg"), NaturalLess("a.jpg", "A.jpg"));
}

// Files directly in a folder sort before its subfolders, and the root's own files come first.
TEST(NaturalOrderTest, GroupsPicturesByFolder)
{
    std::vector<std::string> paths = {
        "Trips/img10.jpg", "img10.jpg", "Trips/Alps/b.jpg", "trips2/a.jpg", "Trips/img2.jpg",
        "img2.jpg",        "Trips10/a.jpg", "Trips/Alps/a.jpg", "Trips2/z.jpg", "Trips/Zoo.jpg",
    };
    // Folders that differ only by case stay separate groups, so "Trips2/z.jpg" precedes
    // "trips2/a.jpg".
    SortByFolderNaturally(paths);
    const std::vector<std::string> expected = {
        "img2.jpg",          "img10.jpg",        "Trips/img2.jpg", "Trips/img10.jpg", "Trips/Zoo.jpg",
        "Trips/Alps/a.jpg",  "Trips/Alps/b.jpg", "Trips2/z.jpg",   "trips2/a.jpg",    "Trips10/a.jpg",
    };
    EXPECT_EQ(paths, expected);
}

}  // namespace
}  // namespace lumarind
