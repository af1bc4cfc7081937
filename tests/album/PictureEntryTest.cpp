#include <gtest/gtest.h>

#include "album/AlbumFiles.h"
#include "album/AlbumPublisher.h"
#include "NullPublisherHost.h"

namespace lumarind {
namespace {

using NoHost = test::NullPublisherHost;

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
                    EntryCase{"/", "/home/y.jpg", "home/y.jpg"},
                    // A root typed unnormalised gives the same entries.
                    EntryCase{"/srv//Album/./", "/srv/Album/trip/day1/c.jpg", "trip/day1\\c.jpg"}));

// Each name as it lies under the root /srv/Album, and the entry the list gives it.
TEST(PictureEntries, EncodesExactlyWhatBreaksTheEntryAsXmlOrAsAnAddress)
{
    struct Case {
        std::string relative;
        std::string entry;
    };
    const Case cases[] = {
        // Ordinary names: the entry of old.
        {"Sunset 2-b_c.jpg", "/Sunset 2-b_c.jpg"},
        {"trip/day1/c.jpg", "trip/day1\\c.jpg"},
        {"caf\xc3\xa9.jpg", "/caf\xc3\xa9.jpg"},
        {"\xe6\x97\xa5\xe6\x9c\xac/\xf0\x9f\x93\xb7.jpg", "\xe6\x97\xa5\xe6\x9c\xac/\xf0\x9f\x93\xb7.jpg"},
        {"x=1 y.jpg", "/x=1 y.jpg"},
        {"a+b;c,d(e)[f]!~@$.jpg", "/a+b;c,d(e)[f]!~@$.jpg"},
        {"12:30.jpg", "/12:30.jpg"},
        {"trip/12:30.jpg", "trip/12:30.jpg"},
        // Bytes that are not UTF-8: alone, cut short, overlong, a surrogate.
        {"caf\xe9.jpg", "/caf%E9.jpg"},
        {"\xff\xfe.jpg", "/%FF%FE.jpg"},
        {"cut\xe6\x97.jpg", "/cut%E6%97.jpg"},
        {"over\xc0\xaf.jpg", "/over%C0%AF.jpg"},
        {"sur\xed\xa0\x80.jpg", "/sur%ED%A0%80.jpg"},
        {"caf\xe9/b.jpg", "caf%E9/b.jpg"},
        // XML and URL syntax.
        {"50%.jpg", "/50%25.jpg"},
        {"Tom & Jerry.jpg", "/Tom %26 Jerry.jpg"},
        {"<b>\"q\"'s.jpg", "/%3Cb%3E%22q%22%27s.jpg"},
        {"#1.jpg", "/%231.jpg"},
        {"what?.jpg", "/what%3F.jpg"},
        // Control characters (C0, DEL, C1) and the two code points XML forbids.
        {"tab\there\r\n.jpg", "/tab%09here%0D%0A.jpg"},
        {"del\x7f.jpg", "/del%7F.jpg"},
        {"c1\xc2\x85.jpg", "/c1%C2%85.jpg"},
        {"nc\xef\xbf\xbe\xef\xbf\xbf.jpg", "/nc%EF%BF%BE%EF%BF%BF.jpg"},
        // What a browser would read as a scheme, or trim off.
        {"a:b/c.jpg", "a%3Ab/c.jpg"},
        {" lead/c.jpg", "%20lead/c.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        AlbumSettings settings;
        settings.root = "/srv/Album";
        NoHost host;
        AlbumPublisher publisher(settings, host);
        publisher.AddPictureEntry("/srv/Album/" + c.relative);
        ASSERT_EQ(publisher.pictureList().size(), 1u);
        EXPECT_EQ(publisher.pictureList()[0], c.entry);
    }
}

// A request can never reach these files: the server reads "\\" as a separator
// and answers every path under "/session" with the session page.
TEST(PictureEntries, PicturesNoRequestCanReachAreLeftOut)
{
    for (const char* relative : {"back\\slash.jpg", "a\\b/c.jpg", "session.jpg", "Sessions/x.jpg", "SESSION1.JPG"}) {
        AlbumSettings settings;
        settings.root = "/srv/Album";
        NoHost host;
        AlbumPublisher publisher(settings, host);
        publisher.AddPictureEntry("/srv/Album/" + std::string(relative));
        EXPECT_TRUE(publisher.pictureList().empty()) << relative;
    }
}

TEST(TargetFile, JoinsWithOneSeparatorExceptAtTheTop)
{
    EXPECT_EQ(TargetFile("/srv/Album", "config.xml"), "/srv/Album/config.xml");
    EXPECT_EQ(TargetFile("/", "config.xml"), "/config.xml");
    EXPECT_EQ(TargetFile("/srv/Album/", "config.xml"), "/srv/Album//config.xml");
}

}  // namespace
}  // namespace lumarind
