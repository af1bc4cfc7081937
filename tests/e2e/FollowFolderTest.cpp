// lumarind --headless following its folder while it serves: pictures copied
// in or removed reach album.json and movielist.xml, and nothing else of the
// published album is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "HeadlessFixture.h"
#include "HttpAnswer.h"
#include "JpegFixtures.h"
#include "RawClient.h"
#include "TempDir.h"
#include "WaitUntil.h"

namespace lumarind {
namespace {

using test::BodyOf;
using test::RawClient;
using test::ReadFile;
using test::WaitUntil;
namespace fs = std::filesystem;

// A published file as it stands: its bytes and the file itself (a rewrite
// replaces the file, so the inode changes even for the same bytes).
struct FileState {
    std::string bytes;
    ino_t inode = 0;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const fs::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return {ReadFile(path), info.st_ino};
}

class FollowFolder : public test::HeadlessFixture {
protected:
    FollowFolder()
    {
        fs::create_directories(album);
        fs::create_directories(outside);
        test::WriteBytes(album / "a.jpg", test::CornerPicture(64, 48));
        for (const char* name : {"b.jpg", "c.jpeg"})
            test::WriteBytes(outside / name, test::CornerPicture(48, 64));
    }

    std::string albumJson()
    {
        RawClient client(port);
        client.Send("GET /.lumarind/album.json HTTP/1.1\r\n\r\n");
        return BodyOf(client.ReadAll());
    }
    bool listed(const std::string& url) { return albumJson().find("\"url\":\"" + url + "\"") != std::string::npos; }
    std::string movieList() { return ReadFile(album / "movielist.xml"); }
    static std::string item(const std::string& entry)
    {
        return "<Item url=\"" + entry + "\" link=\"" + entry + "\" />\r\n";
    }

    fs::path album = dir / "album";
    fs::path outside = dir / "elsewhere";
    test::ServingProgram lumarind;
    int port = 0;
};

TEST_F(FollowFolder, PicturesCopiedInOrRemovedReachTheListsWithinSeconds)
{
    port = lumarind.Start(program, album, environment());
    ASSERT_NE(port, 0);
    ASSERT_TRUE(listed("/a.jpg"));
    ASSERT_EQ(movieList(), std::string(R"(<?xml version="1.0" encoding="UTF-8"?><MovieItemList>)") + "\r\n" +
                               item("/a.jpg") + "</MovieItemList>\r\n");
    std::map<std::string, FileState> published;
    for (const std::string& name : test::kAlbumFiles)
        if (name != "movielist.xml")
            published[name] = stateOf(album / name);

    fs::copy_file(outside / "b.jpg", album / "b.jpg");
    ASSERT_TRUE(WaitUntil([&] { return listed("/b.jpg"); })) << lumarind->output();
    EXPECT_TRUE(WaitUntil([&] { return movieList().find(item("/b.jpg")) != std::string::npos; })) << movieList();
    EXPECT_TRUE(lumarind.Logged("The folder changed: 2 pictures in the album (1 new, 0 gone)."));

    // Listed for browsers, but no picture of the classic list: that file stays as it was.
    const FileState listBefore = stateOf(album / "movielist.xml");
    fs::copy_file(outside / "c.jpeg", album / "c.jpeg");
    ASSERT_TRUE(WaitUntil([&] { return listed("/c.jpeg"); })) << lumarind->output();
    EXPECT_TRUE(lumarind.Logged("The folder changed: 3 pictures in the album (1 new, 0 gone)."));
    EXPECT_EQ(stateOf(album / "movielist.xml"), listBefore);

    fs::remove(album / "a.jpg");
    ASSERT_TRUE(WaitUntil([&] { return !listed("/a.jpg"); })) << lumarind->output();
    EXPECT_TRUE(WaitUntil([&] { return movieList().find(item("/a.jpg")) == std::string::npos; })) << movieList();
    EXPECT_TRUE(lumarind.Logged("The folder changed: 2 pictures in the album (0 new, 1 gone)."));
    EXPECT_EQ(movieList(), std::string(R"(<?xml version="1.0" encoding="UTF-8"?><MovieItemList>)") + "\r\n" +
                               item("/b.jpg") + "</MovieItemList>\r\n");
    EXPECT_TRUE(listed("/b.jpg"));

    // The rest of the published album is left exactly as it was written.
    for (const auto& [name, state] : published)
        EXPECT_EQ(stateOf(album / name), state) << name;
}

}  // namespace
}  // namespace lumarind
