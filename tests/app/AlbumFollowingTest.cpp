// What the album service follows, and when: its root from switch-on (once the
// start-up publish is done) to switch-off, and the new root after a change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "EventNotes.h"
#include "NullUserInterface.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "app/AlbumService.h"

namespace lumarind {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WaitUntil;
using test::WriteFile;
namespace fs = std::filesystem;

// The inotify instances this process holds: one per folder tree watched.
int watchInstances()
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error).string() == "anon_inode:inotify")
            ++count;
    }
    return count;
}

class ChoosingInterface : public test::NullUserInterface {
public:
    std::optional<RootFolderChoice> chooseRootFolder(const std::string&) override { return choice; }
    std::optional<RootFolderChoice> choice;
};

class AlbumFollowing : public testing::Test {
protected:
    AlbumFollowing()
    {
        fs::create_directories(album);
        fs::create_directories(other);
        WriteFile(album / "a.jpg", "a");
        service.settings().album.root = album.string();
        service.settings().album.log = true;
        service.settings().port = "0";
    }
    ~AlbumFollowing() override { service.HTTPServer().Shutdown(); }

    bool logged(const std::string& line)
    {
        return WaitUntil([&] { return lines.Any([&](const std::string& seen) { return seen == line; }); });
    }

    TempDir dir;
    fs::path album = dir / "album";
    fs::path other = dir / "other";
    test::EventNotes lines;
    ChoosingInterface ui;
    AlbumService service{ui, (dir / "vellisto.ini").string(),
                         [this](std::string_view line) { lines.Note(std::string(line)); }};
};

TEST_F(AlbumFollowing, FollowsTheRootWhileServingAndTheNewRootAfterAChange)
{
    ASSERT_EQ(watchInstances(), 0);
    // The window's order: the switch may go on before the start-up publish,
    // which no rescan may meet.
    service.SwitchOn();
    ASSERT_EQ(service.State(), ServerState::Serving);
    EXPECT_EQ(watchInstances(), 0);
    service.PublishAtStartUp();
    EXPECT_EQ(watchInstances(), 1);

    // The window's own work goes on while the rescan runs: Apply rewrites the
    // album's other files, the settings are published anew.
    WriteFile(album / "b.jpg", "b");
    ASSERT_TRUE(WaitUntil([&] {
        service.ApplySettings();
        service.SettingsEdited();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return lines.Any([](const std::string& line) { return line.starts_with("The folder changed"); });
    }));
    ASSERT_TRUE(logged("The folder changed: 2 pictures in the album (1 new, 0 gone)."));
    EXPECT_NE(ReadFile(album / "movielist.xml").find("<Item url=\"/b.jpg\""), std::string::npos);

    service.SwitchOff();
    EXPECT_EQ(watchInstances(), 0);

    // A new root switches off; switched on again, the album follows it.
    ui.choice = RootFolderChoice{other.string(), true};
    service.ChangeRootFolder();
    EXPECT_EQ(watchInstances(), 0);
    service.SwitchOn();
    EXPECT_EQ(watchInstances(), 1);
    WriteFile(other / "c.jpg", "c");
    ASSERT_TRUE(logged("The folder changed: 1 picture in the album (1 new, 0 gone)."));
    EXPECT_NE(ReadFile(other / "movielist.xml").find("<Item url=\"/c.jpg\""), std::string::npos);

    service.Close();
    EXPECT_EQ(watchInstances(), 0);
}

}  // namespace
}  // namespace lumarind
