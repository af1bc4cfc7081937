// lumarind --headless making and serving previews of 12-megapixel photos.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "HeadlessFixture.h"
#include "HttpAnswer.h"
#include "JpegFixtures.h"
#include "RawClient.h"
#include "TempDir.h"
#include "WaitUntil.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;
using test::BodyOf;
using test::ChildProcess;
using test::HeaderValueOf;
using test::RawClient;
using test::ReadFile;
using test::StatusLineOf;
using test::WaitUntil;
namespace fs = std::filesystem;

// A photo with detail everywhere, as a camera's is: what a preview saves
// depends on it.
test::Bytes Photo(int width, int height, int seed)
{
    // Every pixel gets noise from its coordinates and the seed, so the JPEG compresses poorly, as
    // a camera photo does. This is what makes the size comparison with the preview meaningful.
    test::JpegSpec spec;
    spec.width = width;
    spec.height = height;
    spec.paint = [seed](int x, int y) {
        // Mixes x and y with the seed and keeps the top 8 bits of the 32-bit result, giving noise
        // from 0 to 255.
        const unsigned noise = (static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y + seed) * 40503u) >> 24;
        return test::Rgb{(x / 7 + static_cast<int>(noise)) & 255, (y / 5 + seed * 40) & 255,
                         (static_cast<int>(noise) + (x + y) / 11) & 255};
    };
    return test::MakeJpeg(spec);
}

// Previews fixture: an album of five files. One is a 4032×3024 picture with EXIF orientation 6,
// two are full-size and small noisy photos, one is in a subfolder, and broken.jpg is not a picture
// at all.
class Previews : public test::HeadlessFixture {
protected:
    Previews()
    {
        fs::create_directories(album / "Trips");
        // The top-left corner is red: once upright, it is the top-right one.
        test::WriteBytes(album / "Sideways.jpg", test::WithOrientation(test::CornerPicture(4032, 3024), 6));
        test::WriteBytes(album / "img10.jpg", Photo(4032, 3024, 1));
        test::WriteBytes(album / "Trips" / "img2.jpeg", Photo(640, 480, 2));
        test::WriteBytes(album / "img2.jpg", Photo(300, 200, 3));
        test::WriteFile(album / "broken.jpg", "no picture");
    }

    void start()
    {
        // XDG_CACHE_HOME points at the test's cache folder, so the made previews can be found and
        // inspected there.
        port = lumarind.Start(program, album, {"XDG_RUNTIME_DIR=" + dir.str(), "XDG_CACHE_HOME=" + cache.string()});
        ASSERT_NE(port, 0);
    }
    void stop() { lumarind.Stop(); }
    std::string get(const std::string& document, const std::string& headers = "")
    {
        RawClient client(port);
        client.Send("GET " + document + " HTTP/1.1\r\n" + headers + "\r\n");
        return client.ReadAll();
    }
    bool logged(const std::string& text) { return lumarind.Logged(text); }
    // Making 12-megapixel previews takes well under a second, but many times
    // that in a sanitizer build on a busy machine.
    bool allPreviewsMade() { return lumarind.Logged("Previews: 5 of 5, 1 failed", std::chrono::minutes(3)); }

    fs::path album = dir / "album";
    fs::path cache = dir / "cache";
    test::ServingProgram lumarind;
    int port = 0;
};

// The fields of one picture's object in album.json, in order.
struct Listed {
    // Width and height are kept as raw JSON text, so "null" can be compared as a string. Preview
    // and thumb keep their quotes, or are the bare word null.
    std::string url, name, width, height, preview, thumb;
};

std::vector<Listed> picturesOf(const std::string& json)
{
    // Requires these fields in this exact order with no whitespace between them. An object written
    // any other way is silently skipped, and the count check afterwards catches it.
    const std::regex picture(R"re(\{"url":"([^"]*)","name":"([^"]*)","width":(\w+),"height":(\w+),"taken":[^,]*,)re"
                             R"re("bytes":\d+,"preview":("[^"]*"|null),"thumb":("[^"]*"|null)\})re");
    std::vector<Listed> listed;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), picture); it != std::sregex_iterator(); ++it)
        listed.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4], (*it)[5], (*it)[6]});
    return listed;
}

std::string unquoted(const std::string& text)
{
    // Drops the first and last characters only when the text starts with a quote. "null" is
    // returned unchanged.
    return text.size() >= 2 && text.front() == '"' ? text.substr(1, text.size() - 2) : text;
}

TEST_F(Previews, AreListedMadeUprightSmallWithoutMetadataAndKeptAcrossRestarts)
{
    start();
    ASSERT_TRUE(allPreviewsMade()) << lumarind->output();

    const std::string answer = get("/.lumarind/album.json");
    ASSERT_EQ(StatusLineOf(answer), "HTTP/1.1 200 OK") << answer;
    EXPECT_EQ(HeaderValueOf(answer, "Content-Type"), "application/json");
    EXPECT_EQ(HeaderValueOf(answer, "Cache-Control"), "no-cache");
    const std::vector<Listed> listed = picturesOf(BodyOf(answer));
    // All five files are listed, including broken.jpg.
    ASSERT_EQ(listed.size(), 5u) << BodyOf(answer);
    // Natural order, folder by folder; the sideways photo upright.
    const std::vector<std::vector<std::string>> expected = {
        {"/broken.jpg", "broken.jpg", "null", "null"},
        {"/img2.jpg", "img2.jpg", "300", "200"},
        {"/img10.jpg", "img10.jpg", "4032", "3024"},
        {"/Sideways.jpg", "Sideways.jpg", "3024", "4032"},
        {"/Trips/img2.jpeg", "img2.jpeg", "640", "480"},
    };
    // The expected order is natural order: img2.jpg comes before img10.jpg, and the Trips folder
    // comes after the top-level pictures.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(listed[i].url, expected[i][0]);
        EXPECT_EQ(listed[i].name, expected[i][1]);
        EXPECT_EQ(listed[i].width, expected[i][2]) << listed[i].name;
        EXPECT_EQ(listed[i].height, expected[i][3]) << listed[i].name;
        // Only broken.jpg, at index 0, has no preview.
        EXPECT_EQ(listed[i].preview == "null", i == 0) << listed[i].name;
    }

    // The sideways photo's preview: upright, within 2048, no EXIF.
    const std::string previewAddress = unquoted(listed[3].preview);
    const std::string preview = get(previewAddress);
    ASSERT_EQ(StatusLineOf(preview), "HTTP/1.1 200 OK") << previewAddress;
    EXPECT_EQ(HeaderValueOf(preview, "Content-Type"), "image/jpeg");
    EXPECT_EQ(HeaderValueOf(preview, "Cache-Control"), "max-age=31536000, immutable");
    const std::string etag = HeaderValueOf(preview, "ETag");
    ASSERT_FALSE(etag.empty());
    const std::string body = BodyOf(preview);
    const test::Bytes previewBytes(body.begin(), body.end());
    const test::DecodedPicture decoded = test::Decode(previewBytes);
    // The upright picture is 3024×4032. It is scaled so its long side is 2048: 3024 × 2048 / 4032
    // = 1536.
    EXPECT_EQ(decoded.size.width, 1536);
    EXPECT_EQ(decoded.size.height, 2048);
    // The red corner sits at the top right after rotation, and the grey one is at the top left,
    // showing the orientation was applied to the pixels.
    EXPECT_TRUE(test::Near(decoded.At(decoded.size.width - 10, 10), test::kRed));
    EXPECT_TRUE(test::Near(decoded.At(10, 10), test::kGrey));
    const test::JpegLayout layout = test::ReadLayout(previewBytes);
    // 0xE1 is the JPEG APP1 marker, which carries EXIF; none may appear, so orientation and other
    // metadata are dropped.
    EXPECT_EQ(std::count(layout.markers.begin(), layout.markers.end(), 0xE1), 0) << "no EXIF";

    // A detailed photo's preview is a fraction of it.
    const std::string detailed = BodyOf(get(unquoted(listed[2].preview)));
    // The preview of a detailed 12-megapixel photo must be at most a sixth of the original file's
    // size.
    EXPECT_LE(detailed.size() * 6, fs::file_size(album / "img10.jpg"));

    // The tag spares the transfer; a thumbnail fits in 512.
    const std::string again = get(previewAddress, "If-None-Match: " + etag + "\r\n");
    // Sending back the ETag must get 304 with no body, so the preview is not transferred again.
    EXPECT_EQ(StatusLineOf(again), "HTTP/1.1 304 Not Modified");
    EXPECT_EQ(BodyOf(again), "");
    const std::string thumb = BodyOf(get(unquoted(listed[3].thumb)));
    const test::DecodedPicture small = test::Decode(test::Bytes(thumb.begin(), thumb.end()));
    // The thumbnail's long side is 512: 3024 × 512 / 4032 = 384.
    EXPECT_EQ(small.size.width, 384);
    EXPECT_EQ(small.size.height, 512);
    // The listing also carries an ETag and revalidates the same way.
    const std::string jsonTag = HeaderValueOf(answer, "ETag");
    EXPECT_EQ(StatusLineOf(get("/.lumarind/album.json", "If-None-Match: " + jsonTag + "\r\n")),
              "HTTP/1.1 304 Not Modified");

    // The cache is the user's, never the album's folder.
    EXPECT_FALSE(fs::exists(album / ".lumarind"));
    std::vector<fs::path> made;
    for (const auto& entry : fs::recursive_directory_iterator(cache))
        if (entry.path().extension() == ".jpg")
            made.push_back(entry.path());
    // Four pictures, each with a preview and a thumbnail, make 8 files; broken.jpg contributes
    // none.
    ASSERT_EQ(made.size(), 8u);
    struct stat before {};
    // The inode and modification time of one made file are kept to detect whether the restart
    // rewrites it.
    ASSERT_EQ(::stat(made.front().c_str(), &before), 0);

    // A restart makes nothing again: same files, same addresses.
    stop();
    start();
    ASSERT_TRUE(allPreviewsMade()) << lumarind->output();
    struct stat after {};
    ASSERT_EQ(::stat(made.front().c_str(), &after), 0);
    // The same inode and the same nanoseconds of modification time mean the file was neither
    // replaced nor rewritten.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // The preview address is the same after the restart, so browser caches keyed on it stay valid.
    EXPECT_EQ(picturesOf(BodyOf(get("/.lumarind/album.json")))[3].preview, listed[3].preview);
    EXPECT_EQ(StatusLineOf(get(previewAddress, "If-None-Match: " + etag + "\r\n")), "HTTP/1.1 304 Not Modified");
}

TEST_F(Previews, ThePrefixNeverMapsToTheDiskAndOldAddressesNameNothing)
{
    // A folder of that name in the album stays out of reach, in any spelling.
    test::WriteFile(album / ".lumarind" / "album.json", "from the disk");
    test::WriteFile(album / ".LUMARIND" / "secret.txt", "from the disk");
    start();
    // Each address must answer 404 and never show a disk file's contents. The cases are: the
    // prefix in any letter case, a trailing slash, a ".." that resolves into the prefix, and
    // preview or thumb names that were never made.
    for (const char* document : {"/.lumarind/secret.txt", "/.LUMARIND/secret.txt", "/.Lumarind/album.json/",
                                 "/x/../.lumarind/nothing", "/.lumarind/preview/0000-0000.jpg",
                                 "/.lumarind/thumb/zz.jpg"}) {
        const std::string answer = get(document);
        EXPECT_EQ(StatusLineOf(answer), "HTTP/1.1 404 Not Found") << document;
        EXPECT_EQ(answer.find("from the disk"), std::string::npos) << document;
    }
    // The program's own listing answers under any letter case of the prefix, even though the album
    // holds a disk folder of that name.
    EXPECT_EQ(StatusLineOf(get("/.LUMARIND/album.json")), "HTTP/1.1 200 OK");

    // A changed picture gets a new address; the old one names nothing.
    ASSERT_TRUE(allPreviewsMade()) << lumarind->output();
    const std::string old = unquoted(picturesOf(BodyOf(get("/.lumarind/album.json")))[1].preview);
    ASSERT_EQ(StatusLineOf(get(old)), "HTTP/1.1 200 OK");
    // Index 1 of the listing is img2.jpg. Rewriting it with swapped dimensions changes the
    // picture.
    test::WriteBytes(album / "img2.jpg", Photo(200, 300, 4));
    // The listing is fetched right after the write, and it must already carry the new address.
    const std::string renewed = unquoted(picturesOf(BodyOf(get("/.lumarind/album.json")))[1].preview);
    EXPECT_NE(renewed, old);
    EXPECT_EQ(StatusLineOf(get(old)), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(StatusLineOf(get(renewed)), "HTTP/1.1 200 OK");
}

TEST_F(Previews, NeedTheSameCredentialsAsEveryFile)
{
    // The settings file beside the program turns on authentication with a user name and password.
    test::WriteFile(programDir / "vellisto.ini", "[internet]\nauthentication=1\nusername=alice\npassword=s3cret\n");
    start();
    EXPECT_EQ(StatusLineOf(get("/.lumarind/album.json")), "HTTP/1.1 401 Unauthorized");
    // A Basic Authorization header with the configured credentials.
    EXPECT_EQ(StatusLineOf(get("/.lumarind/album.json", "Authorization: Basic YWxpY2U6czNjcmV0\r\n")),
              "HTTP/1.1 200 OK");
    // The request under the prefix is logged like any other, with the client's address.
    EXPECT_TRUE(logged("Command GET /.lumarind/album.json received from 127.0.0.1:"));
}

}  // namespace
}  // namespace lumarind
