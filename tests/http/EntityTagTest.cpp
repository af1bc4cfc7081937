#include <gtest/gtest.h>

#include <string_view>

#include "http/EntityTag.h"

namespace lumarind {
namespace {

TEST(EntityTagTest, IfNoneMatchNamesTheTagInAnyOfItsForms)
{
    const struct {
        std::string_view header;
        bool names;
    } cases[] = {
        {R"("v1")", true},
        {R"(W/"v1")", true},
        {R"("v0", "v1")", true},
        {R"("v0",W/"v1" , "v2")", true},
        {"*", true},
        {" * ", true},
        {R"("v2")", false},
        {R"(v1)", false},  // unquoted: not this tag
        {R"("v1 ")", false},
        {"", false},
        {",", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IfNoneMatchNames(c.header, R"("v1")"), c.names) << c.header;
}

}  // namespace
}  // namespace lumarind
