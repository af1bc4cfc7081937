#include "album/FullPath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "TempDir.h"

namespace lumarind {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(FullPath, NormalisesWithoutTouchingTheDisk)
{
    for (const auto& [text, expected] : std::initializer_list<std::pair<const char*, const char*>>{
             {"/srv/Photos/index.html", "/srv/Photos/index.html"},
             {"/srv/Photos/", "/srv/Photos/"},
             {"/srv/Photos//a\\b\\c.jpg", "/srv/Photos/a/b/c.jpg"},
             {"/srv/Photos/./x/../y.jpg", "/srv/Photos/y.jpg"},
             {"/srv/Photos/../secret.txt", "/srv/secret.txt"},
             {"/srv/../../../etc/passwd", "/etc/passwd"},
             {"/srv/Photos/..", "/srv"},
             {"/", "/"},
             {"//", "/"},
             {"/..", "/"},
             {"/Srv/MIXED/Case.JPG", "/Srv/MIXED/Case.JPG"},
             {"/a/...", "/a/..."},
             {"/a/b/../../..", "/"},
             {"/a\\", "/a/"},
         })
        EXPECT_EQ(FullPath(text), expected) << text;

    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(FullPath("rel/x"), std::string(cwd) + "/rel/x");
    EXPECT_EQ(FullPath(""), std::string(cwd) + "/");
}

TEST(ResolveWithoutCase, FindsEverySegmentInAnyCase)
{
    TempDir dir;
    WriteFile(dir / "Album" / "Trip" / "Photo.JPG", "x");
    WriteFile(dir / "pre.swf", "x");
    const std::string root = dir.str();

    EXPECT_EQ(ResolveWithoutCase(root, root + "/album/trip/photo.jpg"), root + "/Album/Trip/Photo.JPG");
    EXPECT_EQ(ResolveWithoutCase(root, root + "/Pre.swf"), root + "/pre.swf");
    EXPECT_EQ(ResolveWithoutCase(root, root + "/ALBUM/"), root + "/Album/");
    EXPECT_EQ(ResolveWithoutCase(root, root + "/album/nosuch.jpg"), std::nullopt);
    EXPECT_EQ(ResolveWithoutCase(root, root + "/pre.swf/inside"), std::nullopt) << "a file is no folder";
    EXPECT_EQ(ResolveWithoutCase(root, root + std::string("/pre.swf\0.jpg", 13)), std::nullopt)
        << "a NUL byte would name another file";

    EXPECT_EQ(TypeOfEntry(root + "/Album"), EntryType::Folder);
    EXPECT_EQ(TypeOfEntry(root + "/pre.swf"), EntryType::File);
    EXPECT_EQ(TypeOfEntry(root + "/none"), EntryType::None);
}

TEST(AlbumRoot, IsTheSameFolderHoweverTheRootWasTyped)
{
    for (const auto& [text, expected] : std::initializer_list<std::pair<const char*, const char*>>{
             {"/srv/album", "/srv/album"},
             {"/srv/album/", "/srv/album"},
             {"/srv//album/./", "/srv/album"},
             {"/srv/x/../album//", "/srv/album"},
             {"\\srv\\album\\", "/srv/album"},
             {"/", "/"},
             {"//.", "/"},
             {"", ""},  // names no folder, not the working folder
         })
        EXPECT_EQ(AlbumRoot(text), expected) << text;
}

TEST(InsideRoot, ComparesByteForByteUpToASeparator)
{
    struct Case {
        const char* path;
        const char* root;
        bool inside;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"/x/Photos", "/x/Photos", true},
             {"/x/Photos/", "/x/Photos", true},
             {"/x/Photos/a/b.jpg", "/x/Photos", true},
             {"/x/PHOTOS/secret.jpg", "/x/Photos", false},
             {"/x/photos", "/x/Photos", false},
             {"/x/PhotosOld/a.jpg", "/x/Photos", false},
             {"/x", "/x/Photos", false},
             {"/etc/passwd", "/", true},
             {"/x/Photos/a.jpg", "", false},
         })
        EXPECT_EQ(InsideRoot(c.path, c.root), c.inside) << c.path << " in " << c.root;
}

TEST(ResolveWithoutCase, NeverCorrectsTheRootOrLeavesIt)
{
    TempDir dir;
    WriteFile(dir / "PHOTOS" / "secret.jpg", "beside the root");
    WriteFile(dir / "Photos" / "a.jpg", "in the root");
    const std::string root = (dir / "Photos").string();

    EXPECT_EQ(ResolveWithoutCase(root, root + "/A.JPG"), root + "/a.jpg");
    EXPECT_EQ(ResolveWithoutCase(root, dir.str() + "/PHOTOS/secret.jpg"), std::nullopt);
    EXPECT_EQ(ResolveWithoutCase(root, dir.str() + "/photos/secret.jpg"), std::nullopt);
    EXPECT_FALSE(FindWithoutCase(root, dir.str() + "/PHOTOS/secret.jpg")) << "exists, but outside";
    // A root spelled in another case than on disk is not corrected: nothing in it is found.
    const std::string misspelt = (dir / "photos").string();
    EXPECT_EQ(ResolveWithoutCase(misspelt, misspelt + "/a.jpg"), std::nullopt);
}

TEST(ResolveWithoutCase, ExactNameFirstThenByteOrder)
{
    TempDir dir;
    WriteFile(dir / "b.JPG", "1");
    WriteFile(dir / "b.Jpg", "2");
    WriteFile(dir / "B.jpg", "3");
    EXPECT_EQ(ResolveWithoutCase(dir.str(), dir.str() + "/b.Jpg"), dir.str() + "/b.Jpg");
    EXPECT_EQ(ResolveWithoutCase(dir.str(), dir.str() + "/b.jpg"), dir.str() + "/B.jpg") << "'B' < 'b'";
}

}  // namespace
}  // namespace lumarind
