/*
 * Checks ScanPictures, which takes a root folder, a flag for going into sub-folders and a list to
 * append to, and returns whether that list ends up holding any picture. The cases fix which names
 * count as pictures, where sub-folder results fall in the order, how symbolic links are treated
 * and which kinds of file are left out.
 */
#include "album/ScanPictures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "TempDir.h"

namespace lumarind {
namespace {

using test::TempDir;
using test::WriteFile;

// Cuts the root and one separator from each path, so "/tmp/x/a.jpg" under root "/tmp/x" becomes
// "a.jpg". Every path must start with the root as TempDir gives it, with no trailing slash.
std::vector<std::string> relativeTo(const TempDir& dir, const std::vector<std::string>& list)
{
    std::vector<std::string> out;
    for (const std::string& path : list)
        out.push_back(path.substr(dir.str().size() + 1));
    return out;
}

TEST(ScanPictures, TakesOnlyJpgInAnyLetterCase)
{
    TempDir dir;
    // A name counts only if it ends in ".jpg" in any letter case, even when it is nothing but that
    // extension. ".jpeg", a later suffix and a folder named like a picture are all left out.
    for (const char* name : {"a.jpg", "B.JPG", "c.Jpg", ".jpg", ".hidden.jpg", "d.jpeg", "e.jpg.txt",
                             "jpg", "f.gif", "g.", "h.jpg~"})
        WriteFile(dir / name, "x");
    std::filesystem::create_directory(dir / "folder.jpg");

    std::vector<std::string> list;
    ASSERT_TRUE(ScanPictures(dir.str(), false, list));
    auto names = relativeTo(dir, list);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.jpg", ".jpg", "B.JPG", "a.jpg", "c.Jpg"}));
}

TEST(ScanPictures, SubfoldersOnlyWhenAskedAndWhereTheyAreMet)
{
    TempDir dir;
    WriteFile(dir / "top.jpg", "x");
    WriteFile(dir / "sub" / "deeper" / "deepest.jpg", "x");

    std::vector<std::string> flat;
    ASSERT_TRUE(ScanPictures(dir.str(), false, flat));
    EXPECT_EQ(relativeTo(dir, flat), std::vector<std::string>{"top.jpg"});

    std::vector<std::string> deep;
    // A trailing slash on the root must not change the returned paths, because relativeTo cuts
    // exactly the root's length plus one.
    ASSERT_TRUE(ScanPictures(dir.str() + "/", true, deep));
    // The sub-folder's pictures stand where the folder comes in the listing.
    const bool subFirst = std::filesystem::directory_iterator(dir.path())->path().filename() == "sub";
    const std::vector<std::string> expected =
        subFirst ? std::vector<std::string>{"sub/deeper/deepest.jpg", "top.jpg"}
                 : std::vector<std::string>{"top.jpg", "sub/deeper/deepest.jpg"};
    EXPECT_EQ(relativeTo(dir, deep), expected);
}

TEST(ScanPictures, ResultSaysWhetherTheListHoldsPictures)
{
    TempDir dir;
    std::vector<std::string> list;
    EXPECT_FALSE(ScanPictures(dir.str(), true, list)) << "empty folder";
    EXPECT_FALSE(ScanPictures((dir / "missing").string(), true, list)) << "missing folder";
    EXPECT_FALSE(ScanPictures("", true, list)) << "no folder named";

    // The result reflects the whole list, not only this scan: an entry left from before makes it
    // true although the folder is empty.
    list.push_back("/elsewhere/earlier.jpg");
    EXPECT_TRUE(ScanPictures(dir.str(), true, list)) << "the list already held a picture";
}

TEST(ScanPictures, LinkedFoldersAreNotFollowed)
{
    TempDir dir;
    WriteFile(dir / "a" / "x.jpg", "x");
    // The folder link points back at the root, so following it would scan the tree again without
    // end. The file link, by contrast, is still listed.
    std::filesystem::create_directory_symlink(dir.path(), dir / "a" / "loop");
    std::filesystem::create_symlink(dir / "a" / "x.jpg", dir / "link.jpg");

    std::vector<std::string> list;
    ASSERT_TRUE(ScanPictures(dir.str(), true, list));
    auto names = relativeTo(dir, list);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a/x.jpg", "link.jpg"}));
}

// The list holds only what the server can send as a file.
TEST(ScanPictures, OnlyRegularFilesArePictures)
{
    TempDir dir;
    WriteFile(dir / "real.jpg", "x");
    std::filesystem::create_symlink(dir / "gone.jpg", dir / "dead.jpg");
    // A link whose target is gone and a named pipe both carry the extension, but neither is a
    // regular file.
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);

    std::vector<std::string> list;
    ASSERT_TRUE(ScanPictures(dir.str(), true, list));
    EXPECT_EQ(relativeTo(dir, list), std::vector<std::string>{"real.jpg"});
}

}  // namespace
}  // namespace lumarind
