// lumarind --headless announcing its album on the home network while serving.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AvahiResponder.h"
#include "HeadlessFixture.h"
#include "TempDir.h"
#include "WaitUntil.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;

// Fixture for a headless run whose settings give the album a title, which becomes its announced
// name.
class NetworkNames : public test::HeadlessFixture {
protected:
    NetworkNames()
    {
        std::filesystem::create_directory(album);
        test::WriteFile(settings, "[album]\r\ntitle=Summer 2026\r\n");
    }
    // The fixture's environment plus the responder's variable, which points the program at the
    // responder's bus.
    std::vector<std::string> environmentWithBus() const
    {
        auto variables = environment();
        variables.push_back(test::AvahiResponder::Environment());
        return variables;
    }

    std::filesystem::path album = dir / "album";
    test::ServingProgram lumarind;
};

TEST_F(NetworkNames, TheAlbumIsAnnouncedUnderItsTitleWhileServedAndWithdrawnAfter)
{
    // The responder is constructed before the program starts, so it is already running when the
    // program announces.
    const test::AvahiResponder responder;
    const int port = lumarind.Start(program, album, environmentWithBus());
    ASSERT_NE(port, 0);
    ASSERT_TRUE(lumarind.Logged("The album is announced on the home network as \"Summer 2026\": http://", 20s))
        << lumarind->output();
    EXPECT_TRUE(lumarind.Logged(".local:" + std::to_string(port) + "/"));
    // The entry as the responder's browse output lists it: loopback interface, IPv4, the title in
    // that output's escaped form, and the service type shown as "Web Site".
    const std::string listed = ";lo;IPv4;Summer\\0322026;Web Site;local;";
    EXPECT_TRUE(test::WaitUntil([&] { return responder.Browse("_http._tcp").find(listed) != std::string::npos; },
                                20s));
    // After Stop, the test waits until the same entry is gone from the browse output.
    lumarind.Stop();
    EXPECT_TRUE(test::WaitUntil([&] { return responder.Browse("_http._tcp").find(listed) == std::string::npos; },
                                20s));
}

// No responder is created here, so the bus named in the environment has no responder. The program
// must still serve, with a non-zero port, and log a single explanatory line.
TEST_F(NetworkNames, WithoutAResponderOneLineSaysSoAndServingGoesOn)
{
    const int port = lumarind.Start(program, album, environmentWithBus());  // no responder on that bus
    ASSERT_NE(port, 0);
    EXPECT_TRUE(lumarind.Logged("No mDNS responder (Avahi) is running: the album has no name on the home network."));
}

}  // namespace
}  // namespace lumarind
