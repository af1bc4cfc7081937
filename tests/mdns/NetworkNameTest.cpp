/*
 * Tests announcing a service name over mDNS through Avahi, using a test responder: what happens
 * when there is no responder, announcing, renaming when a title is already taken, and withdrawing.
 * Events collects listener callbacks under a mutex, because they arrive on Avahi's thread, and it
 * renders them as text for failure messages. Saw and Listed poll for up to 20 seconds, because
 * announcements and browse results arrive asynchronously.
 */
#include "mdns/NetworkName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "AvahiResponder.h"
#include "WaitUntil.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;

// What the announcer told, from Avahi's thread.
class Events {
public:
    NetworkName::Listener Listener()
    {
        // The lambda captures this, so each Events must outlive the NetworkName it listens to; the
        // tests declare it first so it is destroyed last.
        return [this](const NetworkNameEvent& event) {
            const std::lock_guard guard(lock_);
            events_.push_back(event);
        };
    }
    std::string Told()
    {
        const std::lock_guard guard(lock_);
        std::string text;
        for (const auto& event : events_)
            text += std::to_string(static_cast<int>(event.kind)) + " " + event.name + ": " + event.detail + "\n";
        return text;
    }
    // An empty name matches an event of the given kind under any name.
    bool Saw(NetworkNameEvent::Kind kind, const std::string& name = "")
    {
        return test::WaitUntil([&] {
            const std::lock_guard guard(lock_);
            for (const auto& event : events_)
                if (event.kind == kind && (name.empty() || event.name == name))
                    return true;
            return false;
        }, 20s);
    }

private:
    std::mutex lock_;
    std::vector<NetworkNameEvent> events_;
};

bool Listed(const test::AvahiResponder& responder, const std::string& type, const std::string& line)
{
    // Browse returns the responder's listing as text, and a line counts as listed once it appears
    // anywhere in it.
    return test::WaitUntil([&] { return responder.Browse(type).find(line) != std::string::npos; }, 20s);
}

TEST(NetworkName, WithoutAResponderNothingIsAnnouncedAndItSaysSo)
{
    // Points the process at the test responder's location while no responder is running.
    test::AvahiResponder::UseInThisProcess();  // no responder there now
    Events events;
    NetworkName name(events.Listener());
    // Announce returns false, and the listener is still told why.
    EXPECT_FALSE(name.Announce({"Summer", "_http._tcp", 8080}));
    EXPECT_TRUE(events.Saw(NetworkNameEvent::Kind::NoResponder));
    EXPECT_FALSE(name.HostName().has_value());
    name.Withdraw();  // nothing to withdraw, nothing breaks
}

TEST(NetworkName, AnnouncesTheServiceWithdrawsItAndTakesTheNextNameWhenTaken)
{
    const test::AvahiResponder responder;
    test::AvahiResponder::UseInThisProcess();
    Events events;
    NetworkName name(events.Listener());
    ASSERT_TRUE(name.Announce({"Summer 2026", "_http._tcp", 8080})) << events.Told();
    ASSERT_TRUE(events.Saw(NetworkNameEvent::Kind::Announced, "Summer 2026"));
    const auto host = name.HostName();
    ASSERT_TRUE(host.has_value());
    EXPECT_TRUE(Listed(responder, "_http._tcp", "Summer\\0322026;Web Site;local;" + *host + ";127.0.0.1;8080;"));

    // A second album on the same network with the same title.
    Events otherEvents;
    NetworkName other(otherEvents.Listener());
    // One NetworkName announces twice; its _http announcement collides with the first object's
    // title and is renamed with a " #2" suffix.
    ASSERT_TRUE(other.Announce({"Summer 2026", "_https._tcp", 8443}));
    ASSERT_TRUE(other.Announce({"Summer 2026", "_http._tcp", 8081}));
    EXPECT_TRUE(otherEvents.Saw(NetworkNameEvent::Kind::Announced, "Summer 2026 #2"));
    EXPECT_TRUE(Listed(responder, "_http._tcp", "Summer\\0322026\\032\\0352;Web Site;local;" + *host + ";127.0.0.1;8081;"))
        << responder.Browse("_http._tcp");

    name.Withdraw();
    // After Withdraw, the entry on port 8080 disappears from the listing, which is polled as well.
    EXPECT_TRUE(test::WaitUntil([&] { return responder.Browse("_http._tcp").find(";8080;") == std::string::npos; },
                                20s));
}

}  // namespace
}  // namespace lumarind
