// lumarind --headless serving an album, fetched with curl as any client would.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <regex>

#include "ChildProcess.h"
#include "HeadlessFixture.h"
#include "RawClient.h"
#include "TempDir.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::ReadFile;
using test::TempDir;
using test::WaitUntil;
using test::WriteFile;
namespace fs = std::filesystem;

// The status comes from the first status line. Header names are lower-cased, and a repeated header
// keeps its last value.
struct Fetched {
    int status = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
};

// Serving fixture: copies the program into its own folder, because start() writes the settings
// beside the copy and the tests expect them to take effect. It also fills the album with four
// sample pictures, two of them in nested folders.
class Serving : public testing::Test {
protected:
    Serving()
    {
        fs::create_directory(programDir);
        fs::copy_file(LUMARIND_BIN, programDir / "lumarind");
        for (const char* picture : {"Sunset.jpg", "Lake.JPG", "Trips/Field.jpg", "Trips/Alps/Mountain.jpg"})
            WriteFile(album / picture, ReadFile(fs::path(LUMARIND_SOURCE_DIR) / "samples/album" / picture));
    }
    // Stops a program still running at the end of a test, waiting up to 20 s.
    ~Serving() override
    {
        if (lumarind) {
            lumarind->signal(SIGTERM);
            lumarind->waitForExit(20s);
        }
    }

    // Starts the program on the album at a port the system picks, returns that port.
    int start(const std::string& settings = "")
    {
        // Empty settings leave any settings file already written in place.
        if (!settings.empty())
            WriteFile(programDir / "vellisto.ini", settings);
        // Port 0 lets the system pick the port; ListeningPort reads the chosen port from the
        // child.
        lumarind.emplace((programDir / "lumarind").string(),
                         std::vector<std::string>{"--headless", "--root", album.string(), "--port", "0"},
                         std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir.str()});
        return test::ListeningPort(*lumarind);
    }

    Fetched fetch(int port, const std::string& path, const std::vector<std::string>& options = {})
    {
        const fs::path headers = dir / "headers";
        const fs::path body = dir / "body";
        // -sS keeps curl quiet except for errors; -D writes the headers to one file and -o writes
        // the body to another.
        std::vector<std::string> arguments = {"-sS", "-D", headers.string(), "-o", body.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("http://127.0.0.1:" + std::to_string(port) + path);
        ChildProcess curl("/usr/bin/curl", arguments);
        const auto exit = curl.waitForExit(20s);
        // A failed curl run is reported, but whatever files it left are still parsed.
        EXPECT_EQ(exit, 0) << curl.output();
        Fetched result;
        const std::string head = ReadFile(headers);
        std::smatch status;
        // Only a line at the very start of the header dump is taken as the status.
        if (std::regex_search(head, status, std::regex(R"(^HTTP/1\.1 (\d+) )")))
            result.status = std::stoi(status[1]);
        // Names may hold only letters and hyphens; each match becomes one lower-cased entry.
        const std::regex line(R"(([A-Za-z-]+): ([^\r]*)\r\n)");
        for (auto it = std::sregex_iterator(head.begin(), head.end(), line); it != std::sregex_iterator(); ++it) {
            std::string name = (*it)[1];
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            result.headers[name] = (*it)[2];
        }
        result.body = ReadFile(body);
        return result;
    }

    TempDir dir;
    fs::path programDir = dir / "program";
    fs::path album = dir / "album";
    std::optional<ChildProcess> lumarind;
};

TEST_F(Serving, EveryAlbumFileArrivesWithItsTypeAndLength)
{
    const int port = start();
    ASSERT_NE(port, 0);
    // Types from Debian's /etc/mime.types, which amends the built-in table.
    for (const auto& [path, file, type] : std::initializer_list<std::tuple<const char*, const char*, const char*>>{
             {"/", "index.html", "text/html"},
             {"/index.html", "index.html", "text/html"},
             {"/Movie.html", "Movie.html", "text/html"},
             {"/flashobject.js", "flashobject.js", "text/javascript"},
             {"/Pre.swf", "pre.swf", "application/vnd.adobe.flash.movie"},
             {"/main.swf", "main.swf", "application/vnd.adobe.flash.movie"},
             {"/config.xml", "config.xml", "application/xml"},
             {"/movielist.xml", "movielist.xml", "application/xml"},
             {"/Sunset.jpg", "Sunset.jpg", "image/jpeg"},
             {"/lake.jpg", "Lake.JPG", "image/jpeg"},
             {"/Trips/Alps%5cMountain.jpg", "Trips/Alps/Mountain.jpg", "image/jpeg"},
         }) {
        // Paths are matched without regard to letter case: "/lake.jpg" finds Lake.JPG and
        // "/Pre.swf" finds pre.swf. "%5c" acts as a folder separator. The fixture writes only the
        // pictures, so index.html and the other page files must already be in the album once the
        // program listens.
        Fetched got = fetch(port, path);
        const std::string expected = ReadFile(album / file);
        EXPECT_EQ(got.status, 200) << path;
        EXPECT_EQ(got.headers["content-type"], type) << path;
        EXPECT_EQ(got.headers["content-length"], std::to_string(expected.size())) << path;
        // Each answer closes its connection.
        EXPECT_EQ(got.headers["connection"], "close") << path;
        EXPECT_EQ(got.body, expected) << path;
    }
    // An absent file is answered with 404.
    const Fetched missing = fetch(port, "/nothing.jpg");
    EXPECT_EQ(missing.status, 404);
}

// The gallery is the program's own: its files come from the program, under
// the reserved prefix, and at the album's address only when chosen.
TEST_F(Serving, TheGalleryComesFromTheProgramAndTakesTheAlbumAddressOnlyWhenChosen)
{
    const fs::path source(LUMARIND_SOURCE_DIR);
    const fs::path photoswipe = source / "web/node_modules/photoswipe/dist";
    const std::string galleryPage = ReadFile(source / "assets/gallery/gallery.html");
    // Each pass starts a fresh program with the page setting, then stops it, so the two choices
    // never share a process.
    for (const bool chosen : {false, true}) {
        const int port = start(chosen ? "[album]\r\npage=gallery\r\n" : "[album]\r\npage=classic\r\n");
        ASSERT_NE(port, 0);
        // "/" gives the gallery page only when it is chosen, while "/index.html" always stays the
        // album's classic page.
        EXPECT_EQ(fetch(port, "/").body, chosen ? galleryPage : ReadFile(album / "index.html")) << chosen;
        EXPECT_EQ(fetch(port, "/index.html").body, ReadFile(album / "index.html")) << "the classic page stays";
        // Gallery files come from the source tree, under the reserved prefix, with text types
        // marked UTF-8.
        for (const auto& [path, file, type] : std::initializer_list<std::tuple<const char*, fs::path, const char*>>{
                 {"/.lumarind/", source / "assets/gallery/gallery.html", "text/html; charset=utf-8"},
                 {"/.lumarind/gallery.js", source / "assets/gallery/gallery.js", "text/javascript; charset=utf-8"},
                 {"/.lumarind/gallery.css", source / "assets/gallery/gallery.css", "text/css; charset=utf-8"},
                 {"/.lumarind/photoswipe.js", photoswipe / "photoswipe.esm.min.js", "text/javascript; charset=utf-8"},
                 {"/.lumarind/photoswipe.css", photoswipe / "photoswipe.css", "text/css; charset=utf-8"},
                 {"/.lumarind/icon.svg", source / "assets/icons/lumarind.svg", "image/svg+xml"},
             }) {
            Fetched got = fetch(port, path);
            EXPECT_EQ(got.status, 200) << path;
            EXPECT_EQ(got.headers["content-type"], type) << path;
            EXPECT_EQ(got.body, ReadFile(file)) << path;
            // Small files that change only with the program: asked again, answered 304.
            ASSERT_FALSE(got.headers["etag"].empty()) << path;
            // The ETag from the first fetch must yield 304 when sent back in If-None-Match.
            EXPECT_EQ(fetch(port, path, {"-H", "If-None-Match: " + got.headers["etag"]}).status, 304) << path;
        }
        // A name near a real file under the prefix still gets 404.
        EXPECT_EQ(fetch(port, "/.lumarind/gallery.jsx").status, 404);
        lumarind->signal(SIGTERM);
        EXPECT_TRUE(lumarind->waitForExit(20s).has_value());
        // Resetting the process lets the next pass start a new one and keeps the destructor from
        // signalling a process that already exited.
        lumarind.reset();
    }
}

// A download resumes, a player seeks: one range of bytes is served as a part;
// what cannot be served as one part gets the whole file as before.
TEST_F(Serving, ARangeOfBytesIsServedAsAPart)
{
    const int port = start();
    ASSERT_NE(port, 0);
    const std::string picture = ReadFile(album / "Sunset.jpg");
    const auto size = static_cast<std::int64_t>(picture.size());
    // Content-Range ends with "/" and the full size, for example "bytes 100-199/<size>".
    const std::string total = "/" + std::to_string(size);
    struct Case {
        std::vector<std::string> headers;
        int status;
        std::string body;
        std::string contentRange;  // "" for none
    };
    const Case cases[] = {
        {{"Range: bytes=100-199"}, 206, picture.substr(100, 100), "bytes 100-199" + total},
        {{"Range: bytes=0-0"}, 206, picture.substr(0, 1), "bytes 0-0" + total},
        {{"Range: bytes=" + std::to_string(size - 10) + "-"}, 206, picture.substr(size - 10),
         "bytes " + std::to_string(size - 10) + "-" + std::to_string(size - 1) + total},
        {{"Range: bytes=-25"}, 206, picture.substr(size - 25),
         "bytes " + std::to_string(size - 25) + "-" + std::to_string(size - 1) + total},
        {{"Range: bytes=100-99999999999"}, 206, picture.substr(100),
         "bytes 100-" + std::to_string(size - 1) + total},
        {{"Range: bytes=99999999-"}, 416, "", "bytes */" + std::to_string(size)},
        {{"Range: bytes=-0"}, 416, "", "bytes */" + std::to_string(size)},
        // Served whole: a list of ranges, another unit, nonsense, or a
        // condition that cannot be checked.
        {{"Range: bytes=0-9,20-29"}, 200, picture, ""},
        {{"Range: lines=1-2"}, 200, picture, ""},
        {{"Range: bytes=9-1"}, 200, picture, ""},
        {{"Range: bytes=a-b"}, 200, picture, ""},
        {{"Range: bytes=100-199", "If-Range: \"x\""}, 200, picture, ""},
        {{}, 200, picture, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options;
        for (const std::string& header : c.headers)
            options.insert(options.end(), {"-H", header});
        const std::string label = c.headers.empty() ? "no range" : c.headers.front();
        Fetched got = fetch(port, "/Sunset.jpg", options);
        EXPECT_EQ(got.status, c.status) << label;
        EXPECT_EQ(got.headers["content-range"], c.contentRange) << label;
        // A 416 answer is an HTML error page, so its length and bytes are not compared with the
        // picture.
        if (c.status == 416) {
            EXPECT_EQ(got.headers["content-type"], "text/html") << label;
            EXPECT_NE(got.body.find("Range Not Satisfiable"), std::string::npos) << label;
            continue;
        }
        EXPECT_EQ(got.headers["content-type"], "image/jpeg") << label;
        EXPECT_EQ(got.headers["content-length"], std::to_string(c.body.size())) << label;
        // Compares without printing the binary bodies; only the received size goes into the
        // failure message.
        EXPECT_TRUE(got.body == c.body) << label << ": " << got.body.size() << " bytes";
    }
}

TEST_F(Serving, ARequestCannotForgeLogLines)
{
    const int port = start();
    ASSERT_NE(port, 0);
    // "%0d%0a" puts a carriage return and line feed in the path, which would start a fake log line
    // if written raw.
    EXPECT_EQ(fetch(port, "/x%0d%0aServing%20file%20forged").status, 404);
    std::string output;
    // The log is written a moment later, by a thread of its own.
    EXPECT_TRUE(WaitUntil([&] { return (output = lumarind->output()).find("User logged out") != std::string::npos; }));
    // Both control characters appear as escaped text inside the one request line.
    EXPECT_NE(output.find("Command GET /x\\x0d\\x0aServing file forged received from 127.0.0.1:"), std::string::npos)
        << output;
    // No line of the output begins with the injected text.
    EXPECT_EQ(output.find("\nServing file forged"), std::string::npos) << output;
}

TEST_F(Serving, WithAuthenticationOnlyTheRightUserAndPasswordGetIn)
{
    const int port = start("[internet]\nauthentication=1\nusername=alice\npassword=s3cret\n");
    ASSERT_NE(port, 0);
    // Refused: no credentials, a wrong password, a user name or password differing only in letter
    // case, and a user name with no password.
    for (const auto& credentials : std::vector<std::vector<std::string>>{
             {}, {"-u", "alice:wrong"}, {"-u", "Alice:s3cret"}, {"-u", "alice:S3CRET"}, {"-u", "alice"}}) {
        Fetched refused = fetch(port, "/Sunset.jpg", credentials);
        EXPECT_EQ(refused.status, 401) << testing::PrintToString(credentials);
        // Every refusal names the realm, so a client knows to ask for credentials.
        EXPECT_EQ(refused.headers["www-authenticate"], "Basic realm=\"Vellisto Server\"");
        EXPECT_NE(refused.body.find("Authentication failed"), std::string::npos);
    }
    const Fetched admitted = fetch(port, "/Sunset.jpg", {"-u", "alice:s3cret"});
    EXPECT_EQ(admitted.status, 200);
    EXPECT_EQ(admitted.body, ReadFile(album / "Sunset.jpg"));
}

TEST_F(Serving, TheAlbumArchiveHoldsEveryPictureWithTheLengthAnnouncedBehindTheCredentials)
{
    // The title holds non-ASCII UTF-8 bytes, which the archive's file name must carry.
    const int port = start("[internet]\nauthentication=1\nusername=alice\npassword=s3cret\n"
                           "[album]\ntitle=\xc3\x89t\xc3\xa9 2024\n");
    ASSERT_NE(port, 0);
    EXPECT_EQ(fetch(port, "/.lumarind/album.zip").status, 401);

    const Fetched zip = fetch(port, "/.lumarind/album.zip", {"-u", "alice:s3cret"});
    ASSERT_EQ(zip.status, 200);
    EXPECT_EQ(zip.headers.at("content-type"), "application/zip");
    // In the plain filename, each non-ASCII character becomes one underscore. filename* carries
    // the UTF-8 bytes percent-encoded, with the space as %20.
    EXPECT_EQ(zip.headers.at("content-disposition"),
              "attachment; filename=\"_t_ 2024.zip\"; filename*=UTF-8''%C3%89t%C3%A9%202024.zip");
    // The announced length equals the bytes actually received.
    EXPECT_EQ(zip.headers.at("content-length"), std::to_string(zip.body.size()));
    WriteFile(dir / "album.zip", zip.body);
    // testzip checks each entry's CRC; each entry, in sorted order, is then compared byte for byte
    // with the album file of the same path.
    ChildProcess python("/usr/bin/python3",
                        {"-c",
                         "import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1])\n"
                         "assert z.testzip() is None\n"
                         "for n in sorted(z.namelist()):\n"
                         "    print(n, z.read(n) == open(sys.argv[2] + '/' + n, 'rb').read())\n",
                         (dir / "album.zip").string(), album.string()});
    EXPECT_EQ(python.waitForExit(20s), 0) << python.output();
    // Only the four pictures are in the archive, under their folder paths with "/".
    EXPECT_EQ(python.output(), "Lake.JPG True\nSunset.jpg True\nTrips/Alps/Mountain.jpg True\nTrips/Field.jpg True\n");

    // HEAD: the same length, and not a byte after the header.
    test::RawClient client(port);
    client.Send("HEAD /.lumarind/album.zip HTTP/1.1\r\nAuthorization: Basic YWxpY2U6czNjcmV0\r\n"
                "Connection: close\r\n\r\n");
    const std::string head = client.ReadAll();
    EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(zip.body.size()) + "\r\n"), std::string::npos);
    // HEAD announces the same length as the GET but sends nothing after the blank line.
    EXPECT_TRUE(head.ends_with("\r\n\r\n")) << head;
}

TEST_F(Serving, APictureChangingSizeWhileTheArchiveIsSentEndsThatConnectionOnly)
{
    // Far more than the sockets hold: the server is still sending it when
    // the other pictures shrink.
    WriteFile(album / "Aaa.jpg", std::string(32 << 20, 'a'));
    const int port = start();
    ASSERT_NE(port, 0);
    test::RawClient client(port);
    client.Send("GET /.lumarind/album.zip HTTP/1.1\r\nHost: x\r\n\r\n");
    // Reading 4096 bytes ensures the answer has started, and its Content-Length is fixed, before
    // the pictures shrink.
    std::string received = client.ReadExactly(4096);
    // Every other picture shrinks to one byte while the archive is still being sent.
    for (const char* picture : {"Sunset.jpg", "Lake.JPG", "Trips/Field.jpg", "Trips/Alps/Mountain.jpg"})
        WriteFile(album / picture, "x");
    received += client.ReadAll();
    std::smatch length;
    ASSERT_TRUE(std::regex_search(received, length, std::regex("Content-Length: (\\d+)\r\n")));
    // The body is whatever arrived after the header's blank line.
    const std::size_t body = received.size() - (received.find("\r\n\r\n") + 4);
    // More than 32 MiB arrived, so the large file went out in full before the connection ended.
    EXPECT_GT(body, std::size_t{32} << 20);
    // Less than the announced length arrived, so the connection was ended early instead of sending
    // an archive that does not match its header.
    EXPECT_LT(body, std::stoull(length[1]));
    // The failure is reported in the program's output.
    EXPECT_TRUE(WaitUntil([&] { return lumarind->output().find("Cannot serve /.lumarind/album.zip") != std::string::npos; }))
        << lumarind->output();

    // Other connections are unaffected: the next request gets the shrunken file's new content.
    const Fetched after = fetch(port, "/Sunset.jpg");
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(after.body, "x");
}

}  // namespace
}  // namespace lumarind
