// `lumarind --headless` with "Open the port on my router" ticked, against a
// fake router on loopback that LUMARIND_TEST_ROUTER_URL points discovery at:
// only the tests set that variable, so no test reaches a real router.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <string>

#include "FakeUpnpRouter.h"
#include "HeadlessFixture.h"
#include "TempDir.h"
#include "router/RouterTarget.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;
using test::FakeUpnpRouter;
using test::WriteFile;
namespace fs = std::filesystem;

// Fixture whose settings tick the router box before each start.
class HeadlessRouter : public test::HeadlessFixture {
protected:
    HeadlessRouter()
    {
        fs::create_directory(album);
        WriteFile(settings, "[internet]\nrouter=1\n");
    }

    // Serves with the box ticked, discovery pointed at `router`; the port it serves on.
    int Start(const FakeUpnpRouter& router)
    {
        std::vector<std::string> variables = environment();
        // The fake router's description URL goes into the variable the program reads, so discovery
        // never looks past loopback.
        variables.push_back(std::string(RouterTarget::kUpnpUrlVariable) + "=" + router.DescriptionUrl());
        return lumarind.Start(program, album, variables);
    }

    fs::path album = dir / "album";
    test::ServingProgram lumarind;
};

TEST_F(HeadlessRouter, TheOutputNamesTheOutsideAddressAndTheMappingGoesAtSigterm)
{
    FakeUpnpRouter router;
    const int port = Start(router);
    ASSERT_NE(port, 0);
    const std::string portText = std::to_string(port);
    // The outside address is the one the fake router reports, and it is printed with the same port
    // the program serves on.
    EXPECT_TRUE(lumarind.Logged("Router: port " + portText + " is open (UPnP); from outside, the album is at http://" +
                                "203.0.113.7:" + portText + "/\n"))
        << lumarind->output();
    const auto mapping = router.Mappings();
    // Exactly one mapping exists, keyed by the served port, for that internal port with a lease of
    // 3600.
    ASSERT_EQ(mapping.count(port), 1u);
    EXPECT_EQ(mapping.at(port).arguments.at("NewInternalPort"), portText);
    EXPECT_EQ(mapping.at(port).arguments.at("NewLeaseDuration"), "3600");

    // On SIGTERM the program must exit with 0, remove the mapping, and print the closing line
    // right after "Stop listening.".
    lumarind->signal(SIGTERM);
    ASSERT_EQ(lumarind->waitForExit(20s), 0) << lumarind->output();
    EXPECT_TRUE(router.Mappings().empty());
    EXPECT_NE(lumarind->output().find("Stop listening.\nRouter: port " + portText + " is closed again.\n"),
              std::string::npos)
        << lumarind->output();
}

TEST_F(HeadlessRouter, ARouterThatCannotHelpIsExplainedInTheOutput)
{
    // Each case sets up the fake router differently, then checks the single line the program
    // prints about it.
    const struct {
        const char* name;
        std::function<void(FakeUpnpRouter&)> setUp;
        std::string line;
    } cases[] = {
        {"carrier-grade NAT", [](FakeUpnpRouter& r) { r.SetExternalAddress("100.72.5.9"); },
         "Router: your provider puts this network behind a shared address (carrier-grade NAT): the album cannot be "
         "reached from outside.\n"},
        {"refusal", [](FakeUpnpRouter& r) { r.RefuseMappings(718, "ConflictInMappingEntry"); },
         "Router: the router refused (718 ConflictInMappingEntry); the album can be reached only from this network.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUpnpRouter router;
        // The router is configured before Start, so discovery already sees the failing behaviour.
        c.setUp(router);
        ASSERT_NE(Start(router), 0);
        EXPECT_TRUE(lumarind.Logged(c.line)) << lumarind->output();
        lumarind.Stop();
        // A router that refused, or whose outside address is shared, got no mapping, so there must
        // be nothing to delete at stop.
        EXPECT_TRUE(router.ActionsNamed("DeletePortMapping").empty()) << "nothing was mapped";
    }
}

}  // namespace
}  // namespace lumarind
