// The port keeper against fake routers on loopback: what it asks a router,
// when it asks again, what it tells, and that it never makes anyone wait long.
// The keeper is pointed at the fakes directly (RouterTarget::Fakes), as the
// program is by LUMARIND_TEST_ROUTER_URL and LUMARIND_TEST_NATPMP_GATEWAY:
// no test asks the machine's real router.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FakeNatPmpRouter.h"
#include "FakeUpnpRouter.h"
#include "WaitUntil.h"
#include "router/PortKeeper.h"

namespace lumarind {
namespace {

using test::FakeNatPmpRouter;
using test::FakeUpnpRouter;
using test::WaitUntil;
using Clock = std::chrono::steady_clock;

// The port the keeper is asked to open in all tests but the moving one.
constexpr int kAlbumPort = 8080;
// Scheme handed to the report formatters, which put it in front of the outside address.
constexpr const char* kScheme = "http://";

// A port nothing listens on, so that a UPnP description there gets no answer.
std::string deadUrl()
{
    // Port 1 on loopback, so the UPnP attempt gets no description and the keeper turns to NAT-PMP,
    // as the tests that use it expect.
    return "http://127.0.0.1:1/rootDesc.xml";
}

class PortKeeperTest : public testing::Test {
protected:
    // Members are destroyed in reverse order, so reports_ and lock_ would go before keeper.
    // Resetting the keeper here tears it down while its callback's targets and the fakes still
    // exist.
    ~PortKeeperTest() override { keeper.reset(); }

    // Replaces any earlier keeper with one aimed at the target. Each report is appended under the
    // lock, because the callback may run on another thread than the test.
    void Start(RouterTarget target, int leaseSeconds = kRouterLeaseSeconds)
    {
        keeper = std::make_unique<PortKeeper>(PortKeeper::Options{std::move(target), leaseSeconds},
                                              [this](const PortReport& report) {
                                                  const std::lock_guard guard(lock_);
                                                  reports_.push_back(report);
                                              });
    }
    // Points UPnP at the fake's description and NAT-PMP at the fake's address, so whichever
    // protocol the keeper tries reaches a fake.
    void StartWithUpnp(int leaseSeconds = kRouterLeaseSeconds)
    {
        Start(RouterTarget::Fakes(upnp.DescriptionUrl(), natPmp.Address()), leaseSeconds);
    }

    // Returns a copy, so callers read it without holding the lock while the callback keeps
    // appending.
    std::vector<PortReport> Reports() const
    {
        const std::lock_guard guard(lock_);
        return reports_;
    }
    std::vector<PortOutcome> Outcomes() const
    {
        std::vector<PortOutcome> outcomes;
        for (const PortReport& report : Reports())
            outcomes.push_back(report.outcome);
        return outcomes;
    }
    // The first report of that outcome, once it came.
    std::optional<PortReport> Await(PortOutcome outcome)
    {
        std::optional<PortReport> found;
        // Polls the reports; if WaitUntil gives up first, found stays empty, which the tests check
        // with ASSERT_TRUE.
        WaitUntil([&] {
            for (const PortReport& report : Reports())
                if (report.outcome == outcome) {
                    found = report;
                    return true;
                }
            return false;
        });
        return found;
    }

    FakeUpnpRouter upnp;
    FakeNatPmpRouter natPmp;
    std::unique_ptr<PortKeeper> keeper;

private:
    mutable std::mutex lock_;
    // Every report in the order the callback received it, guarded by lock_.
    std::vector<PortReport> reports_;
};

TEST_F(PortKeeperTest, SwitchingOnMapsThePortAndSwitchingOffRemovesIt)
{
    StartWithUpnp();
    keeper->Open(kAlbumPort);
    const auto open = Await(PortOutcome::Open);
    ASSERT_TRUE(open);
    EXPECT_EQ(OutsideAddress(*open, kScheme), "http://203.0.113.7:8080/");
    EXPECT_EQ(LogLine(*open, kScheme),
              "Router: port 8080 is open (UPnP); from outside, the album is at http://203.0.113.7:8080/");
    EXPECT_EQ(StatusPhrase(*open, kScheme), "from outside: http://203.0.113.7:8080/");

    const auto mappings = upnp.ActionsNamed("AddPortMapping");
    ASSERT_EQ(mappings.size(), 1u);
    // A TCP mapping from 8080 outside to 8080 on loopback, with the default lease of 3600 seconds.
    const std::map<std::string, std::string> expected = {
        {"NewRemoteHost", ""},           {"NewExternalPort", "8080"},  {"NewProtocol", "TCP"},
        {"NewInternalPort", "8080"},     {"NewInternalClient", "127.0.0.1"}, {"NewEnabled", "1"},
        {"NewPortMappingDescription", "Lumarind"}, {"NewLeaseDuration", "3600"}};
    EXPECT_EQ(mappings[0].arguments, expected);
    EXPECT_TRUE(natPmp.MappingRequests().empty()) << "NAT-PMP is asked only when no UPnP router answers";

    keeper->Close();
    // Waits, up to the test deadline, for the keeper to finish closing before the fake is checked.
    ASSERT_TRUE(keeper->AwaitClosed(test::kDeadline));
    EXPECT_TRUE(upnp.Mappings().empty());
    const auto removals = upnp.ActionsNamed("DeletePortMapping");
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].arguments.at("NewExternalPort"), "8080");
    EXPECT_EQ(removals[0].arguments.at("NewProtocol"), "TCP");
    const auto closed = Await(PortOutcome::Closed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(LogLine(*closed, kScheme), "Router: port 8080 is closed again.");
    // Exactly three reports, in order: asking, the mapping, its removal.
    EXPECT_EQ(Outcomes(), (std::vector{PortOutcome::Asking, PortOutcome::Open, PortOutcome::Closed}));
}

TEST_F(PortKeeperTest, TheMappingIsRenewedBeforeItsLeaseEndsAndRemovedWhenTheKeeperGoes)
{
    // A two-second lease, so renewals come quickly enough for the test to see three mappings.
    StartWithUpnp(2);
    keeper->Open(kAlbumPort);
    // Three AddPortMapping actions means at least two renewals; each must ask for the same short
    // lease.
    ASSERT_TRUE(upnp.WaitForActions("AddPortMapping", 3));
    for (const auto& mapping : upnp.ActionsNamed("AddPortMapping"))
        EXPECT_EQ(mapping.arguments.at("NewLeaseDuration"), "2");
    // Renewals that change nothing are not told again.
    EXPECT_EQ(Outcomes(), (std::vector{PortOutcome::Asking, PortOutcome::Open}));

    // Destroying the keeper without Close still removes the mapping, and has done so by the time
    // reset returns.
    keeper.reset();
    EXPECT_EQ(upnp.ActionsNamed("DeletePortMapping").size(), 1u);
    EXPECT_TRUE(upnp.Mappings().empty());
}

TEST_F(PortKeeperTest, MovingToAnotherPortRemovesTheOldMappingFirst)
{
    StartWithUpnp();
    keeper->Open(kAlbumPort);
    ASSERT_TRUE(Await(PortOutcome::Open));
    // A second Open while a mapping stands moves it; once 9090 is mapped, the 8080 mapping must be
    // gone.
    keeper->Open(9090);
    ASSERT_TRUE(upnp.WaitForActions("AddPortMapping", 2));
    ASSERT_TRUE(WaitUntil([&] { return upnp.Mappings().count(9090) == 1; }));
    EXPECT_EQ(upnp.Mappings().count(8080), 0u);
}

TEST_F(PortKeeperTest, ARouterThatKeepsOnlyPermanentMappingsGetsOneAndItIsRemovedAtTheEnd)
{
    // The fake refuses any lease but zero, so the first request with 3600 fails and the keeper
    // asks again with 0.
    upnp.RequirePermanentLeases();
    StartWithUpnp();
    keeper->Open(kAlbumPort);
    const auto open = Await(PortOutcome::Open);
    ASSERT_TRUE(open);
    // permanent marks the zero lease; the log line then says the port stays open until the album
    // stops.
    EXPECT_TRUE(open->permanent);
    EXPECT_EQ(LogLine(*open, kScheme),
              "Router: port 8080 is open (UPnP, until the album stops); from outside, the album is at "
              "http://203.0.113.7:8080/");
    const auto mappings = upnp.ActionsNamed("AddPortMapping");
    ASSERT_EQ(mappings.size(), 2u);
    EXPECT_EQ(mappings[0].arguments.at("NewLeaseDuration"), "3600");
    EXPECT_EQ(mappings[1].arguments.at("NewLeaseDuration"), "0");

    keeper.reset();
    EXPECT_TRUE(upnp.Mappings().empty());
}

TEST_F(PortKeeperTest, ARefusingRoutersOwnReasonIsTold)
{
    // The fake answers with UPnP error 718 and its description; the report's reason joins them
    // with a space.
    upnp.RefuseMappings(718, "ConflictInMappingEntry");
    StartWithUpnp();
    keeper->Open(kAlbumPort);
    const auto refused = Await(PortOutcome::Refused);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->reason, "718 ConflictInMappingEntry");
    EXPECT_EQ(StatusPhrase(*refused, kScheme), "the router refused (718 ConflictInMappingEntry)");
    EXPECT_EQ(LogLine(*refused, kScheme),
              "Router: the router refused (718 ConflictInMappingEntry); the album can be reached only from this "
              "network.");

    // Nothing was mapped, so nothing is removed.
    keeper->Close();
    ASSERT_TRUE(keeper->AwaitClosed(test::kDeadline));
    EXPECT_TRUE(upnp.ActionsNamed("DeletePortMapping").empty());
}

TEST_F(PortKeeperTest, AnOutsideAddressOfTheProviderOrOfAnotherRouterOrNoneIsASharedAddress)
{
    // The provider's shared range, the three private ranges and an empty address must all be told
    // as a shared address.
    for (const char* address : {"100.64.12.34", "10.0.0.138", "172.20.1.1", "192.168.178.1", ""}) {
        FakeUpnpRouter router;
        router.SetExternalAddress(address);
        Start(RouterTarget::Fakes(router.DescriptionUrl(), ""));
        keeper->Open(kAlbumPort);
        const auto shared = Await(PortOutcome::SharedAddress);
        ASSERT_TRUE(shared) << address;
        EXPECT_EQ(LogLine(*shared, kScheme),
                  "Router: your provider puts this network behind a shared address (carrier-grade NAT): the album "
                  "cannot be reached from outside.");
        // A port opened there would lead nowhere.
        EXPECT_TRUE(router.ActionsNamed("AddPortMapping").empty()) << address;
        // The keeper goes before router, which is destroyed at the end of this iteration while the
        // keeper still refers to its URL.
        keeper.reset();
    }
}

TEST_F(PortKeeperTest, NoRouterIsToldWithinSeconds)
{
    // The NAT-PMP fake ignores requests, so only the keeper's own timeouts end the wait.
    natPmp.KeepSilent();
    Start(RouterTarget::Fakes(deadUrl(), natPmp.Address()));
    const auto start = Clock::now();
    keeper->Open(kAlbumPort);
    const auto none = Await(PortOutcome::NoRouter);
    ASSERT_TRUE(none);
    // The NAT-PMP wait is the longest part; far below what a person gives up on.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(StatusPhrase(*none, kScheme), "no router answered");
    EXPECT_EQ(LogLine(*none, kScheme),
              "Router: no router answered; the album can be reached only from this network.");
}

TEST_F(PortKeeperTest, NatPmpIsAskedWhenNoUpnpRouterAnswers)
{
    natPmp.SetMappedPort(40080);
    Start(RouterTarget::Fakes(deadUrl(), natPmp.Address()));
    keeper->Open(kAlbumPort);
    const auto open = Await(PortOutcome::Open);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->protocol, "NAT-PMP");
    // The router chose the outside port.
    EXPECT_EQ(OutsideAddress(*open, kScheme), "http://198.51.100.23:40080/");
    auto requests = natPmp.MappingRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].opcode, 2);  // TCP
    EXPECT_EQ(requests[0].privatePort, kAlbumPort);
    EXPECT_EQ(requests[0].publicPort, kAlbumPort);
    // The NAT-PMP lifetime is in seconds and uses the same default lease as UPnP.
    EXPECT_EQ(requests[0].lifetime, 3600u);

    keeper->Close();
    ASSERT_TRUE(keeper->AwaitClosed(test::kDeadline));
    requests = natPmp.MappingRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].privatePort, kAlbumPort);
    EXPECT_EQ(requests[1].lifetime, 0u);  // NAT-PMP's removal
    EXPECT_TRUE(Await(PortOutcome::Closed));
}

TEST_F(PortKeeperTest, ARefusingNatPmpRoutersResultCodeIsTold)
{
    // The fake answers every mapping request with result code 2; the status phrase gives the code
    // and its name.
    natPmp.RefuseMappings(2);
    // No UPnP description URL, so the refusal can come only from the NAT-PMP fake.
    Start(RouterTarget::Fakes("", natPmp.Address()));
    keeper->Open(kAlbumPort);
    const auto refused = Await(PortOutcome::Refused);
    ASSERT_TRUE(refused);
    EXPECT_EQ(StatusPhrase(*refused, kScheme), "the router refused (2 Not Authorized/Refused)");
}

TEST_F(PortKeeperTest, TheEndWaitsOnlyAFewSecondsForARouterThatDoesNotAnswer)
{
    // The fake accepts DeletePortMapping but holds its answer, so the keeper's destructor must
    // give up after its exit wait.
    upnp.StallRemovals();
    StartWithUpnp();
    keeper->Open(kAlbumPort);
    ASSERT_TRUE(Await(PortOutcome::Open));
    const auto start = Clock::now();
    keeper.reset();  // the router holds the removal until it goes, after the test
    // kRouterExitWait plus five seconds of slack for the teardown of threads and sockets.
    EXPECT_LT(Clock::now() - start, kRouterExitWait + std::chrono::seconds(5));
    EXPECT_EQ(upnp.ActionsNamed("DeletePortMapping").size(), 1u);
    // The thread left behind tells nobody.
    EXPECT_EQ(Outcomes(), (std::vector{PortOutcome::Asking, PortOutcome::Open}));
}

}  // namespace
}  // namespace lumarind
