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

    EXPECT_EQ(ResolveWithoutCase(root + "/album/trip/photo.jpg"), root + "/Album/Trip/Photo.JPG");
    EXPECT_EQ(ResolveWithoutCase(root + "/Pre.swf"), root + "/pre.swf");
    EXPECT_EQ(ResolveWithoutCase(root + "/ALBUM/"), root + "/Album/");
    EXPECT_EQ(ResolveWithoutCase(root + "/album/nosuch.jpg"), std::nullopt);
    EXPECT_EQ(ResolveWithoutCase(root + "/pre.swf/inside"), std::nullopt) << "a file is no folder";
    EXPECT_EQ(ResolveWithoutCase(root + std::string("/pre.swf\0.jpg", 13)), std::nullopt)
        << "a NUL byte would name another file";

    EXPECT_EQ(TypeOfEntry(root + "/Album"), EntryType::Folder);
    EXPECT_EQ(TypeOfEntry(root + "/pre.swf"), EntryType::File);
    EXPECT_EQ(TypeOfEntry(root + "/none"), EntryType::None);
}

TEST(ResolveWithoutCase, ExactNameFirstThenByteOrder)
{
    TempDir dir;
    WriteFile(dir / "b.JPG", "1");
    WriteFile(dir / "b.Jpg", "2");
    WriteFile(dir / "B.jpg", "3");
    EXPECT_EQ(ResolveWithoutCase(dir.str() + "/b.Jpg"), dir.str() + "/b.Jpg");
    EXPECT_EQ(ResolveWithoutCase(dir.str() + "/b.jpg"), dir.str() + "/B.jpg") << "'B' < 'b'";
}

}  // namespace
}  // namespace lumarind
