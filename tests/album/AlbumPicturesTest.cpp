/*
 * Checks that AlbumPictureList finds JPEG files in a tree by extension in any letter case and
 * sorts them naturally, so 2 comes before 10. A folder's own pictures come before those of its
 * sub-folders. Each picture gets a URL with the ampersand escaped, its plain name, its full path
 * and a key that FindByKey looks up.
 */
#include "album/AlbumPictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"

namespace lumarind {
namespace {

using test::TempDir;
using test::WriteFile;

// The key is the path with a prefix, so a test can build the key of any file it wrote.
std::string keyOf(const std::string& path)
{
    return "key:" + path;
}

TEST(AlbumPictureList, ListsEveryReachableJpegInNaturalOrderFolderByFolder)
{
    TempDir dir;
    for (const char* name : {"img10.jpg", "img2.JPEG", "img1.jpeg", "notes.txt", "pic.png", "Tom & Jerry.jpg",
                             "back\\slash.jpg", "sessions/a.jpg", "Trips/b10.jpg", "Trips/b9.Jpg",
                             "Trips/Alps/z.jpg"})
        WriteFile(dir / name, "x");
    const AlbumPictureList list(dir.str(), keyOf);

    std::vector<std::string> relatives;
    for (const AlbumPicture& picture : list.Pictures())
        relatives.push_back(picture.relative);
    const std::vector<std::string> expected = {"img1.jpeg",    "img2.JPEG",     "img10.jpg",       "Tom & Jerry.jpg",
                                               "Trips/b9.Jpg", "Trips/b10.jpg", "Trips/Alps/z.jpg"};
    EXPECT_EQ(relatives, expected);

    const AlbumPicture* tom = list.FindByKey(keyOf((dir / "Tom & Jerry.jpg").string()));
    ASSERT_NE(tom, nullptr);
    // The ampersand is percent-encoded in the URL while the spaces are left as they are.
    EXPECT_EQ(tom->url, "/Tom %26 Jerry.jpg");
    EXPECT_EQ(tom->name, "Tom & Jerry.jpg");
    EXPECT_EQ(tom->path, (dir / "Tom & Jerry.jpg").string());
    const AlbumPicture* deep = list.FindByKey(keyOf((dir / "Trips/Alps/z.jpg").string()));
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->url, "/Trips/Alps/z.jpg");
    EXPECT_EQ(deep->name, "z.jpg");
    // A key that matches no picture gives null, not an error.
    EXPECT_EQ(list.FindByKey("key:nothing"), nullptr);
    // Paths has one entry per picture listed.
    EXPECT_EQ(list.Paths().size(), expected.size());
}

TEST(AlbumPictureList, AFolderThatCannotBeReadListsNothing)
{
    TempDir dir;
    EXPECT_TRUE(AlbumPictureList((dir / "missing").string(), keyOf).Pictures().empty());
    // An empty root also counts as a folder that cannot be read.
    EXPECT_TRUE(AlbumPictureList("", keyOf).Pictures().empty());
}

}  // namespace
}  // namespace lumarind
