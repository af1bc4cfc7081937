/*
 * Tests BackgroundPreviewMaker: making previews for a list of pictures on background threads,
 * reporting progress and logging failures, keeping results in the cache across a restart, reacting
 * to a new list, making a picture at once when Get asks for it, stopping, and running threads at
 * low priority. The fixture writes small JPEGs into a temporary folder with the cache beside them.
 * Its make function counts makes per path, records the calling thread's niceness and scheduling
 * policy, and blocks while its path is held. Hold, StartHoldingFirst and Release freeze the single
 * background thread on the first picture, so a test can decide what happens while that picture is
 * being made.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "JpegFixtures.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "previews/BackgroundPreviewMaker.h"
#include "previews/PreviewConstants.h"

namespace lumarind::test {
namespace {

// A folder of small pictures, a cache beside it, and a make function that
// counts what it makes and can hold a picture back until it is let go.
class BackgroundPreviewMakerTest : public testing::Test {
protected:
    std::vector<std::string> MakePictures(int count, const std::string& prefix = "picture")
    {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            const std::string path = (pictures_ / (prefix + std::to_string(i) + ".jpg")).string();
            // Widths 64, 65, 66 and so on make each picture differ in size.
            WriteBytes(path, CornerPicture(64 + i, 48));
            paths.push_back(path);
        }
        return paths;
    }

    BackgroundPreviewMaker::Options CountingOptions(unsigned threads = 2)
    {
        BackgroundPreviewMaker::Options options;
        options.threads = threads;
        options.make = [this](const std::string& path) {
            {
                std::unique_lock lock(mutex_);
                ++makes_[path];
                // Records the priority of whichever thread runs this make, background or asking,
                // so the priority test can compare them.
                priorities_[path] = {::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), ::sched_getscheduler(0)};
                // Notifying before the wait lets WaitUntilStarted wake while this make is still
                // blocked.
                started_.notify_all();
                // Blocks only while held_ names this path; Release clears held_ and wakes all
                // waiters.
                released_.wait(lock, [&] { return held_ != path; });
            }
            // The real work runs after the lock is released, so other threads can count and report
            // meanwhile.
            return PreviewPipeline().MakeFromFile(path);
        };
        options.onLog = [this](const std::string& line) {
            const std::lock_guard lock(mutex_);
            log_.push_back(line);
        };
        options.onProgress = [this](const PreviewProgress& progress) {
            const std::lock_guard lock(mutex_);
            progress_.push_back(progress);
        };
        return options;
    }

    void Hold(const std::string& path)
    {
        const std::lock_guard lock(mutex_);
        held_ = path;
    }
    void WaitUntilStarted(const std::string& path)
    {
        std::unique_lock lock(mutex_);
        // Fails after kDeadline instead of hanging if the picture never starts.
        ASSERT_TRUE(started_.wait_for(lock, kDeadline, [&] { return makes_[path] > 0; })) << path;
    }
    // Gives the maker its list and waits until the first picture is being
    // made, held there until Release().
    void StartHoldingFirst(BackgroundPreviewMaker& maker, const std::vector<std::string>& paths)
    {
        // Holding before SetPictures makes the first make block, even if a thread picks it up at
        // once.
        Hold(paths[0]);
        maker.SetPictures(paths);
        WaitUntilStarted(paths[0]);
    }
    void Release()
    {
        {
            const std::lock_guard lock(mutex_);
            // held_ is cleared under the lock and waiters are woken after it, so a woken make sees
            // the cleared value.
            held_.clear();
        }
        released_.notify_all();
    }
    int Makes(const std::string& path)
    {
        const std::lock_guard lock(mutex_);
        return makes_[path];
    }
    int AllMakes()
    {
        const std::lock_guard lock(mutex_);
        int total = 0;
        for (const auto& [path, count] : makes_)
            total += count;
        return total;
    }
    void ForgetCounts()
    {
        const std::lock_guard lock(mutex_);
        makes_.clear();
        log_.clear();
        progress_.clear();
    }

    TempDir folder_;
    std::filesystem::path pictures_ = folder_.path();
    PreviewCache cache_{folder_ / "cache"};
    std::mutex mutex_;
    std::condition_variable started_;
    std::condition_variable released_;
    std::string held_;
    std::map<std::string, int> makes_;
    std::map<std::string, std::pair<int, int>> priorities_;  // niceness, scheduling policy
    std::vector<std::string> log_;
    std::vector<PreviewProgress> progress_;
};

TEST_F(BackgroundPreviewMakerTest, MakesAListReportsProgressAndRemembersAcrossARestart)
{
    std::vector<std::string> paths = MakePictures(5);
    const std::string broken = (pictures_ / "broken.jpg").string();
    WriteBytes(broken, Bytes{'n', 'o', 'p', 'e'});
    // The failing file sits at index 2, so the list has 6 entries with one failure among them.
    paths.insert(paths.begin() + 2, broken);
    {
        BackgroundPreviewMaker maker(cache_, CountingOptions());
        maker.SetPictures(paths);
        maker.WaitUntilIdle();
        // The third field is 1 here, with one broken file, and 0 in lists without one.
        EXPECT_EQ(maker.Progress(), (PreviewProgress{6, 6, 1}));
        for (const std::string& path : paths) {
            EXPECT_EQ(Makes(path), 1) << path;
            const std::optional<PreviewEntry> entry = maker.Get(path);
            ASSERT_TRUE(entry.has_value());
            EXPECT_EQ(entry->Made(), path != broken);
            if (entry->Made()) {
                const std::string preview = ReadFile(cache_.PreviewFile(*entry));
                // The stored preview decodes to exactly the size recorded in its entry.
                EXPECT_EQ(Decode(Bytes(preview.begin(), preview.end())).size, entry->preview);
            }
        }
        // Get serves what was already made from the cache instead of making it again.
        EXPECT_EQ(AllMakes(), 6) << "Get made again what was made";
        EXPECT_FALSE(maker.Get(pictures_ / "not-listed.jpg").has_value());
    }
    // Checked after the maker is destroyed, so every callback has run.
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_THAT(log_[0], testing::MatchesRegex("No preview of .*broken.jpg: Not a JPEG picture: .+"));
    ASSERT_FALSE(progress_.empty());
    // The first report comes before anything is done; each later one raises done by exactly one,
    // the failure included.
    EXPECT_EQ(progress_.front(), (PreviewProgress{0, 6, 0}));
    for (std::size_t i = 1; i < progress_.size(); ++i)
        EXPECT_EQ(progress_[i].done, i);
    EXPECT_EQ(progress_.back(), (PreviewProgress{6, 6, 1}));

    // A restart finds everything, the failure included, in the cache.
    ForgetCounts();
    BackgroundPreviewMaker restarted(cache_, CountingOptions());
    restarted.SetPictures(paths);
    restarted.WaitUntilIdle();
    EXPECT_EQ(restarted.Progress(), (PreviewProgress{6, 6, 1}));
    // The failure is remembered too, so the broken file is not tried again.
    EXPECT_EQ(AllMakes(), 0);
    EXPECT_TRUE(log_.empty());
}

TEST_F(BackgroundPreviewMakerTest, ANewListMakesOnlyWhatChangedAndPrunesWhatLeft)
{
    const std::vector<std::string> paths = MakePictures(4);
    BackgroundPreviewMaker maker(cache_, CountingOptions());
    maker.SetPictures(paths);
    maker.WaitUntilIdle();
    const PreviewEntry before = *maker.Get(paths[1]);

    // A picture replaced by another of a different size; one left out.
    WriteBytes(paths[1], CornerPicture(300, 200));
    ForgetCounts();
    maker.SetPictures({paths[0], paths[1], paths[2]});
    maker.WaitUntilIdle();
    EXPECT_EQ(AllMakes(), 1);
    EXPECT_EQ(Makes(paths[1]), 1);
    const PreviewEntry after = *maker.Get(paths[1]);
    EXPECT_NE(after.version, before.version);
    EXPECT_EQ(after.preview, ImageSize(300, 200));
    // The files of the old version are removed when the new one is stored.
    EXPECT_FALSE(std::filesystem::exists(cache_.PreviewFile(before)));
    EXPECT_FALSE(cache_.Find(*StampPicture(paths[3])).has_value()) << "the left-out picture stayed in the cache";
    EXPECT_FALSE(maker.Get(paths[3]).has_value());
}

TEST_F(BackgroundPreviewMakerTest, APictureAskedForBeforeItsTurnIsMadeOnceAtOnce)
{
    const std::vector<std::string> paths = MakePictures(4);
    BackgroundPreviewMaker maker(cache_, CountingOptions(1));
    StartHoldingFirst(maker, paths);

    // The only background thread is busy with the first picture: the last
    // one is made on the asking thread.
    const std::optional<PreviewEntry> last = maker.Get(paths[3]);
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(last->Made());
    // done is 1 because the picture made on the asking thread counts too, while the first picture
    // is still held.
    EXPECT_EQ(maker.Progress().done, 1u);

    // The one in the making is waited for, not made a second time.
    std::optional<PreviewEntry> first;
    // Get blocks here until the held make finishes, so it runs on a separate thread that this
    // thread can release.
    std::thread asking([&] { first = maker.Get(paths[0]); });
    Release();
    asking.join();
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->Made());

    maker.WaitUntilIdle();
    for (const std::string& path : paths)
        EXPECT_EQ(Makes(path), 1) << path;
    EXPECT_EQ(maker.Progress(), (PreviewProgress{4, 4, 0}));
}

TEST_F(BackgroundPreviewMakerTest, ANewListDropsWhatWasQueued)
{
    const std::vector<std::string> first = MakePictures(5, "first");
    const std::vector<std::string> second = MakePictures(2, "second");
    BackgroundPreviewMaker maker(cache_, CountingOptions(1));
    StartHoldingFirst(maker, first);
    // The new list arrives while the first picture is held; the other four of the first list are
    // never made.
    maker.SetPictures(second);
    Release();
    maker.WaitUntilIdle();
    EXPECT_EQ(maker.Progress(), (PreviewProgress{2, 2, 0}));
    EXPECT_EQ(AllMakes(), 3);  // the one in the making, then the new list
    // The picture finished after its list was replaced, and its result was not kept in the cache.
    EXPECT_FALSE(cache_.Find(*StampPicture(first[0])).has_value()) << "made after it left the album, yet kept";
}

TEST_F(BackgroundPreviewMakerTest, StoppingWaitsForThePictureInTheMakingOnly)
{
    const std::vector<std::string> paths = MakePictures(20);
    {
        BackgroundPreviewMaker maker(cache_, CountingOptions(1));
        StartHoldingFirst(maker, paths);
        // Stop comes before Release, and the maker's destructor then waits for the held make to
        // finish.
        maker.Stop();
        Release();
    }
    // None of the other 19 pictures was started.
    EXPECT_EQ(AllMakes(), 1);
    // What was in the making is complete; nothing half-written is left.
    EXPECT_TRUE(cache_.Find(*StampPicture(paths[0])).has_value());
    // No file with .tmp in its name is left in the cache folder.
    for (const auto& file : std::filesystem::directory_iterator(cache_.Directory()))
        EXPECT_EQ(file.path().filename().string().find(".tmp"), std::string::npos) << file.path();
}

TEST_F(BackgroundPreviewMakerTest, BackgroundThreadsRunAtLowPriorityAndAskersAtTheirOwn)
{
    const std::vector<std::string> paths = MakePictures(3);
    const std::pair<int, int> own{::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), ::sched_getscheduler(0)};
    // If the test already runs at the background niceness, the two cases cannot be told apart.
    if (own.first == kBackgroundNice)
        GTEST_SKIP() << "the test runs at the background's niceness already: nothing to tell apart";
    BackgroundPreviewMaker maker(cache_, CountingOptions(1));
    StartHoldingFirst(maker, paths);
    // While the background thread is held, this Get makes paths[2] on the test's own thread;
    // paths[1] is made by the background thread after Release.
    ASSERT_TRUE(maker.Get(paths[2]).has_value());
    Release();
    maker.WaitUntilIdle();
    const std::lock_guard lock(mutex_);
    // Background makes run at kBackgroundNice under the SCHED_BATCH policy.
    EXPECT_EQ(priorities_[paths[0]], std::make_pair(kBackgroundNice, SCHED_BATCH));
    EXPECT_EQ(priorities_[paths[1]], std::make_pair(kBackgroundNice, SCHED_BATCH));
    EXPECT_EQ(priorities_[paths[2]], own);
}

}  // namespace
}  // namespace lumarind::test
