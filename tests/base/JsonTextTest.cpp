#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/JsonText.h"

namespace lumarind {
namespace {

// Names come from the disk as bytes; whatever they hold, the document must
// parse and show the name as near as it can.
TEST(JsonTextTest, AnyBytesBecomeAValidJsonString)
{
    const struct {
        std::string_view text;
        std::string_view json;
    } cases[] = {
        {"Sunset.jpg", R"("Sunset.jpg")"},
        {"", R"("")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(a\b)", R"("a\\b")"},
        {"tab\there\nnew\x01\x1F", R"("tab\u0009here\u000anew\u0001\u001f")"},
        {"été 日本 😀", "\"été 日本 😀\""},
        {"/<script>&", R"("/<script>&")"},
        {"caf\xE9.jpg", "\"caf\xEF\xBF\xBD.jpg\""},           // Latin-1, not UTF-8
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},          // overlong "/"
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
        {"end\xE6\x97", "\"end\xEF\xBF\xBD\xEF\xBF\xBD\""},   // cut short
    };
    for (const auto& c : cases) {
        std::string out = "x";
        AppendJsonString(out, c.text);
        EXPECT_EQ(out, "x" + std::string(c.json)) << c.text;
    }
}

}  // namespace
}  // namespace lumarind
