#include <gtest/gtest.h>

#include "album/AlbumFiles.h"
#include "album/AlbumPublisher.h"

namespace lumarind {
namespace {

class NoHost : public AlbumPublisherHost {
public:
    void untickActive() override {}
    void saveSettings() override {}
    std::optional<RootFolderChoice> chooseRootFolder(const std::string&) override { return {}; }
    void setBusyCursor(bool) override {}
    void showInformation(std::string_view) override {}
};

struct EntryCase {
    const char* root;
    const char* fullPath;
    const char* entry;
};

class PictureEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(PictureEntry, IsRelativeWithOnlyTheFirstSeparatorASlash)
{
    AlbumSettings settings;
    settings.root = GetParam().root;
    NoHost host;
    AlbumPublisher publisher(settings, host);
    publisher.AddPictureEntry(GetParam().fullPath);
    ASSERT_EQ(publisher.pictureList().size(), 1u);
    EXPECT_EQ(publisher.pictureList()[0], GetParam().entry);
}

INSTANTIATE_TEST_SUITE_P(
    Roots, PictureEntry,
    testing::Values(EntryCase{"/srv/Album", "/srv/Album/a.jpg", "/a.jpg"},
                    EntryCase{"/srv/Album", "/srv/Album/trip/b.jpg", "trip/b.jpg"},
                    EntryCase{"/srv/Album", "/srv/Album/trip/day1/c.jpg", "trip/day1\\c.jpg"},
                    EntryCase{"/srv/Album", "/srv/Album/a/b/c/d.jpg", "a/b\\c\\d.jpg"},
                    // The default root keeps its trailing separator: same entries.
                    EntryCase{"/srv/Album/", "/srv/Album/a.jpg", "/a.jpg"},
                    EntryCase{"/srv/Album/", "/srv/Album/trip/day1/c.jpg", "trip/day1\\c.jpg"},
                    // The file system's top as root.
                    EntryCase{"/", "/x.jpg", "/x.jpg"},
                    EntryCase{"/", "/home/y.jpg", "home/y.jpg"}));

TEST(TargetFile, JoinsWithOneSeparatorExceptAtTheTop)
{
    EXPECT_EQ(TargetFile("/srv/Album", "config.xml"), "/srv/Album/config.xml");
    EXPECT_EQ(TargetFile("/", "config.xml"), "/config.xml");
    EXPECT_EQ(TargetFile("/srv/Album/", "config.xml"), "/srv/Album//config.xml");
}

}  // namespace
}  // namespace lumarind
