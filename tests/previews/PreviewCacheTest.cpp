/*
 * Tests PreviewCache, which stores preview and thumbnail bytes with an entry keyed by a picture
 * stamp of path, size and modification value. The tests cover finding an entry after a restart
 * only when the stamp matches and its files are whole, replacing an older version, remembering a
 * failure, pruning pictures no longer listed, and the default folder taken from XDG_CACHE_HOME or
 * HOME.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "JpegFixtures.h"
#include "TempDir.h"
#include "previews/PreviewCache.h"
#include "previews/PreviewPipeline.h"

namespace lumarind::test {
namespace {

// The cache keeps bytes, it does not look at them.
MadePreviews SomePreviews(unsigned char fill)
{
    MadePreviews made;
    made.facts = {4032, 3024, 6, "2022-05-06T07:08:09"};
    // 300 and 40 bytes of one fill value make each file's length and contents easy to check.
    made.preview = {{2048, 1536}, Bytes(300, fill)};
    made.thumb = {{512, 384}, Bytes(40, fill)};
    return made;
}

std::vector<std::string> Names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(folder))
        names.push_back(file.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class PreviewCacheTest : public testing::Test {
protected:
    TempDir folder_;
    std::filesystem::path directory_ = folder_ / "cache";
    // A path containing "=" and a newline checks that the entry keeps an awkward path intact
    // across a restart.
    PictureStamp stamp_{"/photos/holiday/beach=1\nnew line.jpg", 3400000, 1700000000123456789};
};

TEST_F(PreviewCacheTest, AnEntryIsFoundAgainAfterARestartOnlyForTheSameStamp)
{
    const PreviewEntry stored = PreviewCache(directory_).Store(stamp_, SomePreviews('p'));
    EXPECT_TRUE(stored.Made());
    EXPECT_EQ(stored.previewBytes, 300u);

    const PreviewCache restarted(directory_);
    EXPECT_EQ(restarted.Find(stamp_), stored);
    EXPECT_EQ(ReadFile(restarted.PreviewFile(stored)), std::string(300, 'p'));
    EXPECT_EQ(ReadFile(restarted.ThumbFile(stored)), std::string(40, 'p'));

    PictureStamp resized = stamp_, touched = stamp_, other = stamp_;
    resized.size += 1;
    touched.modified += 1;
    other.path = "/photos/other.jpg";
    // Changing any one of path, size or modification value means the entry is not found.
    for (const PictureStamp& changed : {resized, touched, other})
        EXPECT_FALSE(restarted.Find(changed).has_value()) << changed.size << " " << changed.modified;
    EXPECT_NE(StampVersion(resized), stored.version);
    EXPECT_NE(StampVersion(touched), stored.version);
}

TEST_F(PreviewCacheTest, AnEntryWithoutItsWholeFilesIsNotFound)
{
    PreviewCache cache(directory_);
    const PreviewEntry entry = cache.Store(stamp_, SomePreviews('p'));
    // A 3-byte thumbnail no longer matches the entry, so the entry is not found.
    WriteFile(cache.ThumbFile(entry), "cut");
    EXPECT_FALSE(cache.Find(stamp_).has_value());
    // Storing again restores the files; then removing the preview file alone hides the entry as
    // well.
    cache.Store(stamp_, SomePreviews('p'));
    std::filesystem::remove(cache.PreviewFile(entry));
    EXPECT_FALSE(cache.Find(stamp_).has_value());
}

TEST_F(PreviewCacheTest, ANewVersionReplacesTheOldFilesAndAFailureIsRemembered)
{
    PreviewCache cache(directory_);
    const PreviewEntry first = cache.Store(stamp_, SomePreviews('1'));
    PictureStamp changed = stamp_;
    changed.modified += 1'000'000'000;
    const PreviewEntry second = cache.Store(changed, SomePreviews('2'));
    EXPECT_NE(second.version, first.version);
    EXPECT_FALSE(std::filesystem::exists(cache.PreviewFile(first)));
    EXPECT_FALSE(std::filesystem::exists(cache.ThumbFile(first)));
    EXPECT_EQ(ReadFile(cache.PreviewFile(second)), std::string(300, '2'));

    changed.size = 5;
    const PreviewEntry failed = cache.StoreFailure(changed, "Not a JPEG picture: why\nand more");
    // The newline in the reason is stored as a space.
    EXPECT_EQ(failed.failure, "Not a JPEG picture: why and more");
    EXPECT_EQ(PreviewCache(directory_).Find(changed), failed);
    EXPECT_FALSE(std::filesystem::exists(cache.PreviewFile(second)));
    // The failure replaced the previous version's files, leaving one file.
    EXPECT_EQ(Names(directory_).size(), 1u);  // the entry alone
}

TEST_F(PreviewCacheTest, PruneRemovesThePicturesNoLongerListed)
{
    PreviewCache cache(directory_);
    const std::vector<std::string> paths{"/a/1.jpg", "/a/2.jpg", "/a/3.jpg"};
    for (const std::string& path : paths)
        cache.Store({path, 10, 20}, SomePreviews('x'));
    cache.StoreFailure({"/a/4.jpg", 1, 2}, "broken");
    WriteFile(directory_ / "notes.txt", "not ours");

    // Both a made entry and a failure survive if listed; files the cache does not recognise are
    // left alone.
    cache.Prune({"/a/2.jpg", "/a/4.jpg"});
    EXPECT_TRUE(cache.Find({"/a/2.jpg", 10, 20}).has_value());
    EXPECT_TRUE(cache.Find({"/a/4.jpg", 1, 2}).has_value());
    EXPECT_FALSE(cache.Find({"/a/1.jpg", 10, 20}).has_value());
    // The entry and its two pictures for 2, the entry for 4, the stranger.
    EXPECT_EQ(Names(directory_).size(), 5u);
    EXPECT_TRUE(std::filesystem::exists(directory_ / "notes.txt"));

    cache.Remove("/a/2.jpg");
    // Removing picture 2 takes its entry and both images, 5 − 3 = 2 files.
    EXPECT_EQ(Names(directory_).size(), 2u);
}

TEST(PreviewCacheDirectoryTest, TheCacheFolderFollowsXdgCacheHome)
{
    // Both variables are saved so the test can put them back afterwards.
    const std::string savedCache = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("XDG_CACHE_HOME", "/var/tmp/caches", 1);
    ::setenv("HOME", "/home/ann", 1);
    EXPECT_EQ(PreviewCache::DefaultDirectory(), "/var/tmp/caches/lumarind");
    ::setenv("XDG_CACHE_HOME", "relative/is/ignored", 1);
    EXPECT_EQ(PreviewCache::DefaultDirectory(), "/home/ann/.cache/lumarind");
    ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(PreviewCache::DefaultDirectory(), "/home/ann/.cache/lumarind");
    // XDG_CACHE_HOME stays unset if it was unset or empty before.
    if (!savedCache.empty())
        ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace lumarind::test
