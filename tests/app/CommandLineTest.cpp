#include <gtest/gtest.h>

#include <optional>
#include <utility>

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
    EXPECT_EQ(PortTextOnExit("  "), "8080");
    EXPECT_EQ(PortTextOnExit("0"), "0");

    EXPECT_EQ(PortSettingOf("8080"), "8080");
    EXPECT_EQ(PortSettingOf("80a81"), "8081");
    EXPECT_EQ(PortSettingOf("abc"), "8080");
    EXPECT_EQ(PortSettingOf(""), "8080");
    EXPECT_EQ(PortSettingOf("80"), "80") << "a port given is used as given";
    EXPECT_EQ(PortSettingOf("123\b4"), "124");
    EXPECT_EQ(PortSettingOf("0"), "0");
    EXPECT_EQ(PortSettingOf("70000"), "70000") << "the field takes any number of digits";
}

TEST(PortField, NamesOnlyPortsUpTo65535)
{
    const struct {
        std::string_view text;
        std::optional<int> port;
    } cases[] = {
        {"0", 0},           {"80", 80},         {"65535", 65535},        {"00065535", 65535},
        {"", 8080},         {"65536", std::nullopt}, {"70000", std::nullopt}, {"104733", std::nullopt},
        {"99999999999999999999", std::nullopt},  // would overflow a 32- and a 64-bit number
        {"8a0", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortNumber(c.text), c.port) << c.text;
}

TEST(PortField, AChangeToANumberAboveTheHighestPortKeepsTheTextBefore)
{
    EXPECT_EQ(PortTextAfterChange("6553", "655"), "6553");
    EXPECT_EQ(PortTextAfterChange("65535", "6553"), "65535");
    EXPECT_EQ(PortTextAfterChange("65536", "6553"), "6553");
    EXPECT_EQ(PortTextAfterChange("1x04733", "10473"), "10473") << "a paste too";
    EXPECT_EQ(PortTextAfterChange("8a0", "8"), "80") << "digits only, as before";
    EXPECT_EQ(PortTextAfterChange("", "8"), "") << "the field may be emptied";
}

TEST(ProgramOptions, ParsesTheCommandLine)
{
    test::TempDir dir;
    const auto options = ParseProgramOptions({"--headless", "--root", dir.str() + "/./", "--port=8080"});
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.root, dir.str()) << "absolute, normal, without a trailing separator";
    EXPECT_EQ(options.port, "8080");

    EXPECT_FALSE(options.qr);
    EXPECT_TRUE(ParseProgramOptions({"--qr", "--headless"}).qr);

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
             {"--qr"},
             {"--headless", "--qr=1"},
         })
        EXPECT_THROW(ParseProgramOptions(arguments), EUsageError) << testing::PrintToString(arguments);
}

TEST(ProgramOptions, APortAboveTheHighestIsRefusedByName)
{
    for (const auto& [argument, named] : std::vector<std::pair<std::string, std::string>>{
             {"70000", "Port 70000 is out of range"},
             {"--port=1x04733", "Port 104733 is out of range"},
             {"99999999999999999999", "Port 99999999999999999999 is out of range"},
         }) {
        const std::vector<std::string> arguments =
            argument.starts_with("--") ? std::vector<std::string>{argument} : std::vector<std::string>{"--port", argument};
        try {
            ParseProgramOptions(arguments);
            ADD_FAILURE() << argument << " was taken";
        } catch (const EUsageError& error) {
            EXPECT_TRUE(std::string_view(error.what()).starts_with(named)) << error.what();
        }
    }
    EXPECT_EQ(ParseProgramOptions({"--port", "65535"}).port, "65535");
    EXPECT_EQ(ParseProgramOptions({"--port", "0"}).port, "0");
}

}  // namespace
}  // namespace lumarind
