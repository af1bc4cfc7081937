// The folder watcher over real folders: what it reports, how often, and what
// it leaves alone, with change events and by listing at intervals.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "TempDir.h"
#include "WaitUntil.h"
#include "base/TextUtil.h"
#include "watch/FolderWatcher.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using test::WaitUntil;
using test::WriteFile;
namespace fs = std::filesystem;

bool isPicture(std::string_view name)
{
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && (SameText(name.substr(dot), ".jpg") || SameText(name.substr(dot), ".jpeg"));
}

class FolderWatcherTest : public testing::Test {
protected:
    FolderWatcherTest()
    {
        fs::create_directories(root / "trips");
        fs::create_directories(outside);
    }

    // Short enough for quick tests, long enough that one step of a test (a
    // few file operations) never spans it, even on a loaded machine.
    void watch(std::chrono::milliseconds quiet = 500ms, std::chrono::milliseconds longest = kWatchLongestDelay,
               bool listAtIntervals = false)
    {
        FolderWatcher::Options options;
        options.relevant = isPicture;
        options.onChange = [this] { ++reports; };
        options.onPolling = [this](std::string_view) { ++pollingNotes; };
        options.quietPeriod = quiet;
        options.longestDelay = longest;
        options.pollInterval = 100ms;
        options.listAtIntervals = listAtIntervals;
        watcher = std::make_unique<FolderWatcher>(root.string(), std::move(options));
    }
    bool reported(int count) { return WaitUntil([&] { return reports.load() >= count; }); }
    // Nothing more is reported within a few quiet periods.
    void expectNoMoreThan(int count)
    {
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(reports.load(), count);
    }

    TempDir dir;
    fs::path root = dir / "album";
    fs::path outside = dir / "elsewhere";
    std::atomic<int> reports{0};
    std::atomic<int> pollingNotes{0};
    std::unique_ptr<FolderWatcher> watcher;
};

TEST_F(FolderWatcherTest, ReportsPictureChangesAnywhereInTheTree)
{
    watch();
    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"a picture in new nested folders",
         [&] {
             fs::create_directories(root / "new" / "deeper");
             WriteFile(root / "new" / "deeper" / "a.jpg", "a");
         }},
        {"a picture in a folder watched since it came", [&] { WriteFile(root / "new" / "deeper" / "b.JPEG", "b"); }},
        {"a folder moved in",
         [&] {
             fs::create_directories(outside / "moved" / "inner");
             WriteFile(outside / "moved" / "inner" / "c.jpg", "c");
             fs::rename(outside / "moved", root / "moved");
         }},
        {"a picture in a folder moved in", [&] { WriteFile(root / "moved" / "inner" / "d.jpg", "d"); }},
        {"a folder renamed", [&] { fs::rename(root / "new", root / "renamed"); }},
        {"a picture in a renamed folder", [&] { WriteFile(root / "renamed" / "deeper" / "e.jpg", "e"); }},
        {"a picture renamed", [&] { fs::rename(root / "renamed" / "deeper" / "e.jpg", root / "e.jpg"); }},
        {"a picture deleted", [&] { fs::remove(root / "e.jpg"); }},
        {"a folder moved out", [&] { fs::rename(root / "moved", outside / "moved"); }},
        {"a folder deleted", [&] { fs::remove_all(root / "renamed"); }},
    };
    int expected = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        ASSERT_TRUE(reported(++expected));
    }
    EXPECT_EQ(pollingNotes.load(), 0);
}

TEST_F(FolderWatcherTest, BurstOfPicturesIsOneReport)
{
    watch(kWatchQuietPeriod);
    for (int i = 0; i < 200; ++i)
        WriteFile(root / "trips" / ("img" + std::to_string(i) + ".jpg"), "picture");
    ASSERT_TRUE(reported(1));
    std::this_thread::sleep_for(2 * kWatchQuietPeriod);
    EXPECT_EQ(reports.load(), 1);
}

TEST_F(FolderWatcherTest, SteadyStreamOfChangesIsReportedBeforeItEnds)
{
    watch(500ms, 1500ms);
    // A picture every 100 ms never leaves the folder quiet for 500 ms.
    int written = 0;
    EXPECT_TRUE(WaitUntil([&] {
        WriteFile(root / ("img" + std::to_string(written++) + ".jpg"), "picture");
        std::this_thread::sleep_for(100ms);
        return reports.load() > 0;
    }));
}

TEST_F(FolderWatcherTest, LeavesOtherFilesHiddenFoldersAndFoldersMovedOutAlone)
{
    fs::create_directories(root / ".thumbnails");
    fs::create_directories(root / "leaving");
    watch();
    fs::rename(root / "leaving", outside / "leaving");
    ASSERT_TRUE(reported(1));

    WriteFile(root / "movielist.xml", "list");
    WriteFile(root / "trips" / "notes.txt", "notes");
    fs::rename(root / "trips" / "notes.txt", root / "trips" / "notes.md");
    fs::remove(root / "trips" / "notes.md");
    WriteFile(root / ".thumbnails" / "a.jpg", "thumb");
    fs::create_directories(root / ".cache" / "inner");
    WriteFile(root / ".cache" / "inner" / "b.jpg", "cached");
    WriteFile(outside / "leaving" / "c.jpg", "gone from the album");
    expectNoMoreThan(1);

    // Still watching.
    WriteFile(root / "trips" / "d.jpg", "d");
    EXPECT_TRUE(reported(2));
}

TEST_F(FolderWatcherTest, ListingAtIntervalsFindsChanges)
{
    WriteFile(root / "trips" / "a.jpg", "a");
    watch(500ms, kWatchLongestDelay, true);
    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"a picture added", [&] { WriteFile(root / "trips" / "b.jpg", "b"); }},
        {"a picture rewritten", [&] { WriteFile(root / "trips" / "a.jpg", "a, longer"); }},
        {"a picture deleted", [&] { fs::remove(root / "trips" / "a.jpg"); }},
    };
    int expected = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        ASSERT_TRUE(reported(++expected));
    }
    WriteFile(root / "trips" / "notes.txt", "not a picture");
    expectNoMoreThan(expected);
    EXPECT_EQ(pollingNotes.load(), 0);  // asked for, so not announced
}

TEST_F(FolderWatcherTest, FolderThatCannotBeWatchedIsListedInstead)
{
    const fs::path missing = dir / "missing";
    FolderWatcher::Options options;
    options.relevant = isPicture;
    options.onChange = [this] { ++reports; };
    options.onPolling = [this](std::string_view) { ++pollingNotes; };
    options.pollInterval = 100ms;
    watcher = std::make_unique<FolderWatcher>(missing.string(), std::move(options));
    ASSERT_TRUE(WaitUntil([&] { return pollingNotes.load() == 1; }));
    fs::create_directories(missing);
    WriteFile(missing / "a.jpg", "a");
    EXPECT_TRUE(reported(1));
}

}  // namespace
}  // namespace lumarind
