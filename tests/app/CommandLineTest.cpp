#include <gtest/gtest.h>

#include "TempDir.h"
#include "app/PortField.h"
#include "app/ProgramOptions.h"

namespace lumarind {
namespace {

TEST(PortField, KeepsDigitsOnlyAndFallsBackTo80)
{
    EXPECT_TRUE(PortKeyAccepted('0'));
    EXPECT_TRUE(PortKeyAccepted('9'));
    EXPECT_TRUE(PortKeyAccepted('\b'));
    EXPECT_FALSE(PortKeyAccepted('a'));
    EXPECT_FALSE(PortKeyAccepted('-'));
    EXPECT_FALSE(PortKeyAccepted(' '));

    EXPECT_EQ(PortDigitsOnly("8a0b8x0"), "8080");
    EXPECT_EQ(PortDigitsOnly("-1"), "1");
    EXPECT_EQ(PortTextOnExit("  "), "80");
    EXPECT_EQ(PortTextOnExit("0"), "0");

    EXPECT_EQ(PortTextAsTyped("8080"), "8080");
    EXPECT_EQ(PortTextAsTyped("80a81"), "8081");
    EXPECT_EQ(PortTextAsTyped("abc"), "80");
    EXPECT_EQ(PortTextAsTyped(""), "80");
    EXPECT_EQ(PortTextAsTyped("123\b4"), "124");
    EXPECT_EQ(PortTextAsTyped("0"), "0");
    EXPECT_EQ(PortTextAsTyped("70000"), "70000") << "the field takes any number of digits";
}

TEST(ProgramOptions, ParsesTheCommandLine)
{
    test::TempDir dir;
    const auto options = ParseProgramOptions({"--headless", "--root", dir.str() + "/./", "--port=8080"});
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.root, dir.str()) << "absolute, normal, without a trailing separator";
    EXPECT_EQ(options.port, "8080");

    EXPECT_FALSE(ParseProgramOptions({}).headless);
    EXPECT_TRUE(ParseProgramOptions({"--help"}).help);
    EXPECT_EQ(ParseProgramOptions({"--root", "/"}).root, "/");
}

TEST(ProgramOptions, RefusesWhatItCannotUse)
{
    test::TempDir dir;
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--bogus"},
             {"--root"},
             {"--port"},
             {"--root", (dir / "missing").string()},
             {"--headless=1"},
             {"headless"},
         })
        EXPECT_THROW(ParseProgramOptions(arguments), EUsageError) << testing::PrintToString(arguments);
}

}  // namespace
}  // namespace lumarind
