// "Open the port on my router" in the album service: the keeper follows the
// switch with the port the server got, and what the router said reaches the
// log and the status line. A fake router on loopback stands for the home one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "EventNotes.h"
#include "FakeUpnpRouter.h"
#include "NullUserInterface.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "app/AlbumService.h"

namespace lumarind {
namespace {

using test::FakeUpnpRouter;
using test::WaitUntil;
namespace fs = std::filesystem;

class RouterPort : public testing::Test {
protected:
    RouterPort()
    {
        fs::create_directory(dir / "album");
        service.settings().album.root = (dir / "album").string();
        service.settings().port = "0";
        service.settings().album.log = true;
        service.SetRouterTarget(RouterTarget::Fakes(router.DescriptionUrl(), ""));
    }
    ~RouterPort() override { service.HTTPServer().Shutdown(); }

    int servingPort() { return service.HTTPServer().Bindings()[0].Port; }
    bool logged(const std::string& line)
    {
        return WaitUntil([&] { return log.Any([&](const std::string& logged) { return logged == line; }); });
    }
    bool statusSays(const std::string& text)
    {
        return WaitUntil([&] {
            service.RefreshAlbumAddress();
            return service.StatusLine().ends_with(text);
        });
    }

    test::TempDir dir;
    FakeUpnpRouter router;
    test::NullUserInterface ui;
    test::EventNotes log;
    AlbumService service{ui, (dir / "vellisto.ini").string(), [this](std::string_view line) { log.Note(std::string(line)); }};
};

TEST_F(RouterPort, TheServedPortIsOpenWhileTheSwitchIsOnAndClosedWhenItGoesOff)
{
    service.SetOpenRouterPort(true);
    service.SwitchOn();
    ASSERT_EQ(service.State(), ServerState::Serving);
    const int port = servingPort();
    const std::string outside = "http://203.0.113.7:" + std::to_string(port) + "/";
    EXPECT_TRUE(logged("Router: port " + std::to_string(port) + " is open (UPnP); from outside, the album is at " +
                       outside));
    EXPECT_TRUE(statusSays("; from outside: " + outside)) << service.StatusLine();
    ASSERT_EQ(router.Mappings().count(port), 1u);

    service.SwitchOff();
    EXPECT_TRUE(logged("Router: port " + std::to_string(port) + " is closed again."));
    EXPECT_TRUE(router.Mappings().empty());
    service.RefreshAlbumAddress();
    EXPECT_EQ(service.StatusLine(), "This album server has been stopped!");

    // Unticked, a switch-on leaves the router alone.
    service.SetOpenRouterPort(false);
    service.SwitchOn();
    ASSERT_EQ(service.State(), ServerState::Serving);
    service.Close();
    EXPECT_EQ(router.ActionsNamed("AddPortMapping").size(), 1u);
}

TEST_F(RouterPort, WithHttpsTheAddressFromOutsideIsHttps)
{
    service.settings().https = true;
    service.SetOpenRouterPort(true);
    service.SwitchOn();
    ASSERT_EQ(service.State(), ServerState::Serving);
    const std::string outside = "https://203.0.113.7:" + std::to_string(servingPort()) + "/";
    EXPECT_TRUE(logged("Router: port " + std::to_string(servingPort()) +
                       " is open (UPnP); from outside, the album is at " + outside));
    EXPECT_TRUE(statusSays("; from outside: " + outside)) << service.StatusLine();
    EXPECT_TRUE(service.StatusLine().starts_with("Run at https://")) << service.StatusLine();
}

TEST_F(RouterPort, ClosingWaitsForTheRemoval)
{
    service.SetOpenRouterPort(true);
    service.SwitchOn();
    ASSERT_TRUE(WaitUntil([&] { return !router.Mappings().empty(); }));
    service.Close();
    EXPECT_TRUE(router.Mappings().empty()) << "removed before Close returned";
}

TEST_F(RouterPort, TheBoxTickedWhileServingOpensAtOnceAndARefusalIsToldWithTheRoutersReason)
{
    router.RefuseMappings(718, "ConflictInMappingEntry");
    service.SwitchOn();
    ASSERT_EQ(service.State(), ServerState::Serving);
    service.SetOpenRouterPort(true);
    EXPECT_TRUE(logged("Router: the router refused (718 ConflictInMappingEntry); the album can be reached only from "
                       "this network."));
    EXPECT_TRUE(statusSays("; the router refused (718 ConflictInMappingEntry)")) << service.StatusLine();
}

}  // namespace
}  // namespace lumarind
