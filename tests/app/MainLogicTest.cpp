// The album service, driven as the window drives it, without any widget.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "HttpAnswer.h"
#include "RawClient.h"
#include "TempDir.h"
#include "app/AlbumService.h"
#include "app/IniFile.h"
#include "qrcode/QrSvg.h"

namespace lumarind {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// Records what the window would show.
class RecordingInterface : public UserInterface {
public:
    std::optional<RootFolderChoice> chooseRootFolder(const std::string&) override { return std::nullopt; }
    void setBusyCursor(bool) override {}
    void showInformation(std::string_view text) override { shown.push_back("information: " + std::string(text)); }
    void showError(std::string_view message) override { shown.push_back("error: " + std::string(message)); }
    void openDocument(const std::string& target) override { shown.push_back("open: " + target); }
    void copyToClipboard(const std::string& text) override { shown.push_back("clipboard: " + text); }

    std::vector<std::string> shown;
};

class MainLogic : public testing::Test {
protected:
    MainLogic()
    {
        fs::create_directory(programDir);
        fs::create_directory(album);
    }
    ~MainLogic() override { service.HTTPServer().Shutdown(); }

    // Start-up in the window's order, with this test's folders.
    bool startUp()
    {
        service.LoadSettings();
        // Windows XP Service Pack 2, so that every switch shows in the scripts it starts.
        service.SetPortScripts(std::make_unique<PortScripts>(
            programDir.string(), settingsFile.string(), [] { return std::string("5,1,Service Pack 2"); },
            [this](const std::string& path) {
                if (path.ends_with("addp.vbs"))
                    ++firewallSteps;
                return [] { return true; };
            }));
        const bool first =
            service.PrepareDesktopRun(AutostartEntry((dir / "xdg" / "autostart").string(), "/opt/lumarind/lumarind"),
                            programDir.string(), (dir / "Lumarind.lock").string());
        return first;
    }

    std::vector<std::string> logLines()
    {
        const std::lock_guard guard(logLock);
        return lines;
    }

    int boundPort() { return service.HTTPServer().Bindings()[0].Port; }

    TempDir dir;
    fs::path programDir = dir / "program";
    fs::path album = dir / "album";
    fs::path settingsFile = programDir / "vellisto.ini";
    RecordingInterface ui;
    std::mutex logLock;
    std::vector<std::string> lines;
    int firewallSteps = 0;
    AlbumService service{ui, settingsFile.string(), [this](std::string_view line) {
                               const std::lock_guard guard(logLock);
                               lines.emplace_back(line);
                           }};
};

TEST_F(MainLogic, AFirstStartHasTheDesignTimeValuesAndTheProgramFolderAsRoot)
{
    ASSERT_TRUE(startUp());
    EXPECT_EQ(service.settings().port, "8080");
    EXPECT_EQ(service.settings().album.root, programDir.string() + "/");
    EXPECT_TRUE(service.settings().album.log);
    EXPECT_FALSE(service.StartHidden());
    EXPECT_FALSE(service.RunAtStartup());
    const SwitchView state = SwitchViewOf(service.State());
    EXPECT_EQ(state.startStopCaption, "Active");
    EXPECT_EQ(state.trayHint, "Lumarind - Inactive");
    EXPECT_FALSE(state.browseEnabled);
    service.RefreshAlbumAddress();
    EXPECT_EQ(service.StatusLine(), "This album server has been stopped!");
    EXPECT_TRUE(service.AlbumAddress().ends_with(":8080")) << service.AlbumAddress();
}

TEST_F(MainLogic, SwitchingOnAndOff)
{
    ASSERT_TRUE(startUp());
    service.settings().album.root = album.string();
    service.settings().port = "0";
    service.SwitchOn();

    ASSERT_TRUE(service.HTTPServer().Active());
    const int port = boundPort();
    EXPECT_NE(port, 0) << "the system picked a port";
    EXPECT_EQ(logLines(), std::vector<std::string>{"Listening for HTTP connections on 0.0.0.0:" +
                                                   std::to_string(port) + "."});
    SwitchView state = SwitchViewOf(service.State());
    EXPECT_TRUE(state.switchTicked);
    EXPECT_FALSE(state.settingsEnabled);
    EXPECT_EQ(state.startStopCaption, "Inactive");
    EXPECT_TRUE(state.startStopPressed);
    EXPECT_EQ(state.trayHint, "Lumarind - Active");
    EXPECT_TRUE(state.activeItemChecked);
    EXPECT_TRUE(state.browseEnabled);
    service.RefreshAlbumAddress();
    EXPECT_EQ(service.StatusLine(), "Run at http://" + service.AlbumAddress());
    EXPECT_TRUE(service.AlbumAddress().ends_with(":0")) << "the field's text, not the bound port";

    service.ToggleSwitch();
    EXPECT_FALSE(service.HTTPServer().Active());
    EXPECT_EQ(logLines().back(), "Stop listening.");
    state = SwitchViewOf(service.State());
    EXPECT_FALSE(state.switchTicked);
    EXPECT_TRUE(state.settingsEnabled);
    EXPECT_EQ(state.startStopCaption, "Active");
    EXPECT_FALSE(state.startStopPressed);
    EXPECT_EQ(firewallSteps, 2) << "every switch ends with the firewall step";
}

TEST_F(MainLogic, AMissingRootLeavesTheServerOffAndTheFirstSwitchLogsNothing)
{
    ASSERT_TRUE(startUp());
    service.settings().album.root = (dir / "gone").string();
    service.settings().port = "0";
    service.SwitchOn();
    EXPECT_FALSE(service.HTTPServer().Active());
    EXPECT_FALSE(SwitchViewOf(service.State()).switchTicked);
    EXPECT_EQ(service.State(), ServerState::Off);
    EXPECT_TRUE(logLines().empty()) << "the log is not enabled before the first switch-on";
    EXPECT_EQ(firewallSteps, 1) << "a failed switch runs the firewall step too";

    // Once the log was enabled by a switch-on, the line shows.
    service.settings().album.root = album.string();
    service.SwitchOn();
    service.SwitchOff();
    service.settings().album.root = (dir / "gone").string();
    service.SwitchOn();
    EXPECT_EQ(logLines().back(), "Web root folder (" + (dir / "gone").string() + ") not found.");
}

TEST_F(MainLogic, APortTakenByAnotherProgramLogsTheErrorAndUnticks)
{
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);

    ASSERT_TRUE(startUp());
    service.settings().album.root = album.string();
    service.settings().port = std::to_string(ntohs(address.sin_port));
    service.SwitchOn();
    ::close(taken);
    EXPECT_FALSE(service.HTTPServer().Active());
    EXPECT_FALSE(SwitchViewOf(service.State()).switchTicked);
    EXPECT_EQ(SwitchViewOf(service.State()).startStopCaption, "Active");
    EXPECT_EQ(logLines(), std::vector<std::string>{"Exception ELmCouldNotBindSocket in Activate. Error is:\"Could "
                                                   "not bind socket. Address and port are already in use.\"."});
}

// The window's side of a refused privileged port; the headless side is an
// end-to-end test. Root may listen anywhere, so this needs another user.
TEST_F(MainLogic, APortBelow1024RefusedToTheUserIsExplainedInTheLogAndAMessage)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may listen on any port: run the app tests as another user to see the refusal";
    ASSERT_TRUE(startUp());
    service.settings().album.root = album.string();
    service.settings().port = "80";
    service.SwitchOn();
    if (service.HTTPServer().Active())
        GTEST_SKIP() << "this user may listen on port 80";
    const std::string explained = "Port 80 cannot be used: on this system, ports below 1024 need the administrator's "
                                  "rights. Choose a port from 1024 up, such as 8080.";
    EXPECT_FALSE(SwitchViewOf(service.State()).switchTicked);
    EXPECT_EQ(logLines(), std::vector<std::string>{explained});
    EXPECT_EQ(ui.shown, std::vector<std::string>{"error: " + explained}) << "the message box";
}

TEST_F(MainLogic, APortFromTheSettingsFileKeepsOnlyItsDigits)
{
    WriteFile(settingsFile, "[internet]\nPort=80;WScript.Quit\n");
    ASSERT_TRUE(startUp());
    EXPECT_EQ(service.settings().port, "80");
}

TEST_F(MainLogic, TrayOptionAndAutoStartWaitForTheWindowToShow)
{
    WriteFile(settingsFile, "[option]\ntray=1\nactive=1\n[internet]\nPort=0\nroot=" + album.string() + "\n");
    ASSERT_TRUE(startUp());
    EXPECT_TRUE(service.StartHidden());
    EXPECT_FALSE(service.HTTPServer().Active()) << "no window shown yet";
    service.SwitchOnIfWanted();
    EXPECT_TRUE(service.HTTPServer().Active());
    EXPECT_TRUE(SwitchViewOf(service.State()).startStopPressed);
    service.SwitchOnIfWanted();
    EXPECT_TRUE(service.HTTPServer().Active()) << "showing again leaves it on";
}

TEST_F(MainLogic, TheAlbumAddressIsOpenedOnlyWhileOnButCopiedAlways)
{
    ASSERT_TRUE(startUp());
    service.settings().album.root = album.string();
    service.settings().port = "0";
    service.RefreshAlbumAddress();
    service.OpenAlbumInBrowser();
    service.CopyAlbumAddress();
    EXPECT_EQ(ui.shown, std::vector<std::string>{"clipboard: http://" + service.AlbumAddress()});
    service.SwitchOn();
    service.OpenAlbumInBrowser();
    EXPECT_EQ(ui.shown.back(), "open: http://" + service.AlbumAddress());
}

TEST_F(MainLogic, TheQrCodeLeadsToTheGalleryWhereverTheAlbumPageIs)
{
    ASSERT_TRUE(startUp());
    service.settings().album.root = album.string();
    service.settings().port = "0";
    service.SwitchOn();
    const auto servedCode = [this] {
        test::RawClient client(boundPort());
        client.Send("GET /.lumarind/qr.svg HTTP/1.1\r\n\r\n");
        return test::BodyOf(client.ReadAll());
    };
    ASSERT_FALSE(service.AlbumAddress().empty()) << "known from the switch-on";
    EXPECT_EQ(service.GalleryAddress(), "http://" + service.AlbumAddress() + "/.lumarind/");
    EXPECT_EQ(servedCode(), QrSvg(QrCode(service.GalleryAddress())));

    service.settings().album.page = AlbumPage::Gallery;
    service.SettingsEdited();
    EXPECT_EQ(service.GalleryAddress(), "http://" + service.AlbumAddress() + "/");
    EXPECT_EQ(servedCode(), QrSvg(QrCode(service.GalleryAddress())));
}

TEST_F(MainLogic, ExitWhileServingSwitchesOffCleansUpAndSaves)
{
    ASSERT_TRUE(startUp());
    service.settings().album.root = album.string();
    service.settings().port = "0";
    service.PublishAtStartUp();
    WriteFile(album / "addp.js", "x");
    ASSERT_TRUE(fs::exists(album / "index.html"));
    service.SwitchOn();

    service.Close();
    service.Finish();
    EXPECT_FALSE(service.HTTPServer().Active());
    EXPECT_EQ(logLines().back(), "Stop listening.");
    EXPECT_FALSE(fs::exists(album / "index.html"));
    EXPECT_FALSE(fs::exists(album / "addp.js"));
    EXPECT_EQ(IniFile(settingsFile.string()).ReadString("internet", "root", ""), album.string());
}

TEST_F(MainLogic, ErrorsLeavingAHandlerAreReportedWithAFullStop)
{
    service.RunReportingErrors([] { throw std::runtime_error("Unable to write to /x/vellisto.ini"); });
    service.RunReportingErrors([] { throw std::runtime_error("Ends with a stop."); });
    service.RunReportingErrors([] {});
    EXPECT_EQ(ui.shown, (std::vector<std::string>{"error: Unable to write to /x/vellisto.ini.",
                                                  "error: Ends with a stop."}));
}

TEST_F(MainLogic, ASecondCopyFindsTheFirstRunning)
{
    ASSERT_TRUE(startUp());
    RecordingInterface otherUi;
    AlbumService second(otherUi, (dir / "other.ini").string(), {});
    EXPECT_FALSE(second.PrepareDesktopRun(AutostartEntry((dir / "xdg2").string(), "/p"), programDir.string(),
                                   (dir / "Lumarind.lock").string()));
}

TEST_F(MainLogic, APresentAutostartEntryTicksTheBoxAndIsRewrittenForThisProgram)
{
    WriteFile(dir / "xdg" / "autostart" / "vellisto.desktop", "[Desktop Entry]\nExec=/old/place/lumarind\n");
    ASSERT_TRUE(startUp());
    EXPECT_TRUE(service.RunAtStartup());
    EXPECT_EQ(IniFile((dir / "xdg" / "autostart" / "vellisto.desktop").string()).ReadString("Desktop Entry", "Exec", ""),
              "/opt/lumarind/lumarind");
    service.SetRunAtStartup(false);
    EXPECT_FALSE(fs::exists(dir / "xdg" / "autostart" / "vellisto.desktop"));
}

}  // namespace
}  // namespace lumarind
