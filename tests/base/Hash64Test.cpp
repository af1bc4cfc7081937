#include <gtest/gtest.h>

#include "base/Hash64.h"

namespace lumarind {
namespace {

// Cache file names and entity tags outlive the program: the values must be
// FNV-1a's own, the same in every run and on every machine.
TEST(Hash64Test, IsFnv1aAsPublished)
{
    EXPECT_EQ(Hash64().Hex(), "cbf29ce484222325");
    EXPECT_EQ(Hash64().Add("a").Hex(), "af63dc4c8601ec8c");
    EXPECT_EQ(Hash64().Add("foobar").Hex(), "85944171f73967e8");
    EXPECT_EQ(Hash64().Add("foo").Add("bar").Value(), Hash64().Add("foobar").Value());
    // Numbers are kept apart: 1 then 23 is not 12 then 3.
    EXPECT_NE(Hash64().Add(std::int64_t{1}).Add(std::int64_t{23}).Value(),
              Hash64().Add(std::int64_t{12}).Add(std::int64_t{3}).Value());
}

}  // namespace
}  // namespace lumarind
