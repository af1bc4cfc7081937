// The album service's switch: each operation from each steady state, with
// what its listeners, its log and the user hear, in the order they hear it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <functional>

#include "EventNotes.h"
#include "NullUserInterface.h"
#include "TempDir.h"
#include "app/AlbumService.h"
#include "base/UniqueFd.h"

namespace lumarind {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// Gives the names used in event text. "?" covers any value outside the four listed.
const char* nameOf(ServerState state)
{
    switch (state) {
    case ServerState::Off: return "Off";
    case ServerState::Starting: return "Starting";
    case ServerState::Serving: return "Serving";
    case ServerState::Stopping: return "Stopping";
    }
    return "?";
}

// One stream of events from every side, so that their order shows.
class Events : public AlbumServiceListener, public test::NullUserInterface {
public:
    // Listener calls and user-interface messages all go through one EventNotes, so they appear
    // interleaved in the order they happened. take() hands over what was noted so far, which the
    // tests also use to discard setup events.
    void add(std::string event) { notes_.Note(std::move(event)); }
    std::vector<std::string> take() { return notes_.Take(); }

    void serverStateChanged(ServerState state) override { add(std::string("state ") + nameOf(state)); }
    void settingsChanged() override { add("settings"); }
    void reportFailure(std::string_view reason) override { add("failure " + std::string(reason)); }
    void showError(std::string_view message) override { add("error " + std::string(message)); }

private:
    test::EventNotes notes_;
};

// A port that another socket listens on, on every interface as the server would.
struct TakenPort {
    // Binding to port 0 on the zero address lets the system pick a free port on every interface,
    // and getsockname reads back which one. While this object lives, the server cannot bind that
    // port.
    TakenPort() : socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        socklen_t length = sizeof address;
        if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket.get(), 1) != 0 ||
            ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no port to take");
        port = ntohs(address.sin_port);
    }
    UniqueFd socket;
    int port = 0;
};

class AlbumServiceState : public testing::Test {
protected:
    AlbumServiceState()
    {
        fs::create_directory(album);
        service.settings().album.root = album.string();
        // Port "0" lets the server take whatever port is free.
        service.settings().port = "0";
        service.log().LogEnabled = true;  // as after an earlier switch-on, so that refusals show
        service.AddListener(events);
    }
    // Stops the server before the fixture's folders go away.
    ~AlbumServiceState() override { service.HTTPServer().Shutdown(); }

    TempDir dir;
    fs::path album = dir / "album";
    Events events;
    AlbumService service{events, (dir / "vellisto.ini").string(),
                         [this](std::string_view line) { events.add("log " + std::string(line)); }};
};

TEST_F(AlbumServiceState, EachOperationFromEachSteadyState)
{
    const TakenPort taken;
    const std::string missing = (dir / "gone").string();
    const std::string refused = "Port 70000 is out of range: a port is a number from 0 to 65535.";
    // Each case starts from Off or Serving, runs one operation and lists the events it expects,
    // each matched as a prefix because log lines carry the chosen port and other detail. An
    // operation with nothing to do expects no events at all. Changing the root folder switches off
    // first and announces the settings last.
    const struct {
        const char* name;
        bool serving;                                   // the state before: Serving, else Off
        std::function<void(AlbumService&)> operation;   // may change the settings first
        std::vector<std::string> events;                // each event starts with its line here
        ServerState after;
    } cases[] = {
        {"switch on", false, [](AlbumService& s) { s.SwitchOn(); },
         {"state Starting", "log Listening for HTTP connections on 0.0.0.0:", "state Serving"}, ServerState::Serving},
        {"toggle on", false, [](AlbumService& s) { s.ToggleSwitch(); },
         {"state Starting", "log Listening", "state Serving"}, ServerState::Serving},
        {"switch on again", true, [](AlbumService& s) { s.SwitchOn(); }, {}, ServerState::Serving},
        {"switch off", true, [](AlbumService& s) { s.SwitchOff(); },
         {"state Stopping", "log Stop listening.", "state Off"}, ServerState::Off},
        {"toggle off", true, [](AlbumService& s) { s.ToggleSwitch(); },
         {"state Stopping", "log Stop listening.", "state Off"}, ServerState::Off},
        {"switch off again", false, [](AlbumService& s) { s.SwitchOff(); }, {}, ServerState::Off},
        {"close while serving", true, [](AlbumService& s) { s.Close(); },
         {"state Stopping", "log Stop listening.", "state Off"}, ServerState::Off},
        {"close while off", false, [](AlbumService& s) { s.Close(); }, {}, ServerState::Off},
        {"missing root", false,
         [&](AlbumService& s) {
             s.settings().album.root = missing;
             s.SwitchOn();
         },
         {"state Starting", "log Web root folder (" + missing + ") not found.",
          "failure Web root folder (" + missing + ") not found.", "state Off"},
         ServerState::Off},
        {"port out of range", false,
         [](AlbumService& s) {
             s.settings().port = "70000";
             s.SwitchOn();
         },
         {"state Starting", "log " + refused, "failure " + refused, "state Off"}, ServerState::Off},
        {"port taken", false,
         [&](AlbumService& s) {
             // TakenPort already listens on this port, so binding fails, and the failure reaches
             // both the log and the user.
             s.settings().port = std::to_string(taken.port);
             s.SwitchOn();
         },
         {"state Starting", "log Exception ELmCouldNotBindSocket in Activate.", "failure Could not bind socket.",
          "state Off"},
         ServerState::Off},
        {"a new root folder, chooser cancelled", true, [](AlbumService& s) { s.ChangeRootFolder(); },
         {"state Stopping", "log Stop listening.", "state Off", "settings"}, ServerState::Off},
    };
    // Settings are reset on each pass because some cases change them, and every case ends by
    // switching off, so each one starts from the state it names.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.settings().album.root = album.string();
        service.settings().port = "0";
        if (c.serving)
            service.SwitchOn();
        ASSERT_EQ(service.State(), c.serving ? ServerState::Serving : ServerState::Off);
        // Discards the events from the setup switch-on, so only the operation's own events are
        // compared.
        events.take();

        c.operation(service);
        const std::vector<std::string> seen = events.take();
        ASSERT_EQ(seen.size(), c.events.size()) << testing::PrintToString(seen);
        for (std::size_t i = 0; i < seen.size(); ++i)
            EXPECT_TRUE(seen[i].starts_with(c.events[i])) << seen[i] << "\nexpected to start with " << c.events[i];
        // State, the HTTP server's activity and the switch must agree after every operation,
        // including a failed start-up that falls back to Off.
        EXPECT_EQ(service.State(), c.after);
        EXPECT_EQ(service.HTTPServer().Active(), c.after == ServerState::Serving);
        EXPECT_EQ(service.SwitchedOn(), c.after == ServerState::Serving);
        service.SwitchOff();
    }
}

TEST_F(AlbumServiceState, ARemovedListenerHearsNothingMore)
{
    Events other;
    service.AddListener(other);
    service.SwitchOn();
    // Removed while serving, `other` heard the start but not the stop, which the remaining
    // listener still gets.
    service.RemoveListener(other);
    service.SwitchOff();
    EXPECT_EQ(other.take(), (std::vector<std::string>{"state Starting", "state Serving"}));
    EXPECT_EQ(events.take().back(), "state Off");
}

TEST_F(AlbumServiceState, SettingsChangedByTheServiceAreAnnounced)
{
    // The root starts empty so that FillEmptyRoot has something to fill.
    service.settings().album.root.clear();
    const struct {
        const char* name;
        std::function<void(AlbumService&)> operation;
    } cases[] = {
        {"loading", [](AlbumService& s) { s.LoadSettings(); }},
        {"an empty root filled", [&](AlbumService& s) { s.FillEmptyRoot(dir.str()); }},
        {"run at startup", [](AlbumService& s) { s.SetRunAtStartup(true); }},
    };
    // Each of these operations must announce exactly one "settings" event.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.take();
        c.operation(service);
        EXPECT_EQ(events.take(), std::vector<std::string>{"settings"});
    }
    // The filled root gains a trailing slash.
    EXPECT_EQ(service.settings().album.root, dir.str() + "/");
    EXPECT_TRUE(service.RunAtStartup());
}

}  // namespace
}  // namespace lumarind
