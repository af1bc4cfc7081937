/*
 * Checks that counts are grouped in threes with a space, from 0 up to millions, and that the
 * progress line reads done of total, adding the failed count only when it is nonzero.
 */
#include <gtest/gtest.h>

#include "previews/PreviewProgress.h"

namespace lumarind::test {
namespace {

TEST(PreviewProgressTest, CountsAreGroupedByThousands)
{
    const std::pair<std::size_t, std::string> numbers[] = {
        {0, "0"}, {7, "7"}, {999, "999"}, {1000, "1 000"}, {2000, "2 000"}, {12345, "12 345"}, {1234567, "1 234 567"},
    };
    for (const auto& [number, text] : numbers)
        EXPECT_EQ(GroupThousands(number), text);

    EXPECT_EQ(PreviewProgressText({120, 2000, 0}), "Previews: 120 of 2 000");
    EXPECT_EQ(PreviewProgressText({2000, 2000, 1500}), "Previews: 2 000 of 2 000, 1 500 failed");
}

}  // namespace
}  // namespace lumarind::test
