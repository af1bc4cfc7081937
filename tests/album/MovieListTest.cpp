// movielist.xml made anew while the album is served: written only when what
// it lists changes, never naming pictures that have gone.
#include "album/MovieList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "TempDir.h"

namespace lumarind {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MovieItemList>\r\n";
const std::string kTail = "</MovieItemList>\r\n";

std::optional<ino_t> inodeOf(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info.st_ino;
}

TEST(MovieList, IsWrittenOnlyWhenWhatItListsChanges)
{
    const TempDir dir;
    const fs::path root = dir / "album";
    const fs::path list = root / "movielist.xml";
    fs::create_directories(root / "trip" / "day1");
    WriteFile(root / "notes.txt", "not a picture");
    WriteFile(root / "b.jpeg", "not in the classic list");

    const struct {
        const char* name;
        std::function<void()> change;
        bool written;
        std::string contents;  // empty: no file
    } steps[] = {
        {"no pictures and no list", [] {}, false, ""},
        {"a picture comes", [&] { WriteFile(root / "trip" / "day1" / "Tom & Jerry.JPG", "a"); }, true,
         kHead + "<Item url=\"trip/day1\\Tom %26 Jerry.JPG\" link=\"trip/day1\\Tom %26 Jerry.JPG\" />\r\n" + kTail},
        {"nothing it lists changed", [&] { WriteFile(root / "c.jpeg", "c"); }, false,
         kHead + "<Item url=\"trip/day1\\Tom %26 Jerry.JPG\" link=\"trip/day1\\Tom %26 Jerry.JPG\" />\r\n" + kTail},
        {"the last picture goes", [&] { fs::remove_all(root / "trip"); }, true, kHead + kTail},
        {"still none", [] {}, false, kHead + kTail},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto before = inodeOf(list);
        step.change();
        EXPECT_EQ(RefreshMovieList(root.string()), step.written);
        if (step.contents.empty()) {
            EXPECT_FALSE(fs::exists(list));
            continue;
        }
        EXPECT_EQ(ReadFile(list), step.contents);
        if (!step.written) {
            EXPECT_EQ(inodeOf(list), before) << "rewritten with the same contents";
        }
    }
}

TEST(MovieList, FolderThatCannotBeListedKeepsItsList)
{
    const TempDir dir;
    const fs::path root = dir / "album";
    fs::create_directories(root);
    WriteFile(root / "a.jpg", "a");
    ASSERT_TRUE(RefreshMovieList(root.string()));
    const std::string written = ReadFile(root / "movielist.xml");
    fs::permissions(root, fs::perms::owner_read, fs::perm_options::remove);
    if (::access(root.c_str(), R_OK) == 0)
        GTEST_SKIP() << "the administrator reads every folder";
    EXPECT_FALSE(RefreshMovieList(root.string()));
    fs::permissions(root, fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(ReadFile(root / "movielist.xml"), written);
}

}  // namespace
}  // namespace lumarind
