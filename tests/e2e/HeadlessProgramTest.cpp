// The program as a user runs it: `lumarind --headless`, from a folder of its
// own, on an album folder, ended by a signal.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "ChildProcess.h"
#include "HeadlessFixture.h"
#include "HttpAnswer.h"
#include "RawClient.h"
#include "TempDir.h"
#include "qrcode/QrHalfBlocks.h"
#include "qrcode/QrSvg.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::kAlbumFiles;
using test::ReadFile;
using test::TempDir;
using test::WaitUntil;
using test::WriteFile;
namespace fs = std::filesystem;

class HeadlessProgram : public test::HeadlessFixture {
protected:
    // The album's pictures in the order a depth-first walk of the listing meets them.
    static void listPictures(const fs::path& folder, const std::string& entryPrefix, std::vector<std::string>& out)
    {
        // Entries follow directory_iterator's unspecified order, and movielist.xml must list them
        // in that same order. Trace for sub/d/e.jpg: sub gets the prefix "sub/", d then gets
        // "sub/d\", giving "sub/d\e.jpg"; top-level A.JPG becomes "/A.JPG".
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory())
                listPictures(entry.path(), entryPrefix.empty() ? name + "/" : entryPrefix + name + "\\", out);
            else if (entry.path().extension() == ".jpg" || entry.path().extension() == ".JPG")
                out.push_back((entryPrefix.empty() ? "/" : entryPrefix) + name);
        }
    }
};

TEST_F(HeadlessProgram, PublishesOnStartAndCleansUpAndSavesOnSigterm)
{
    const fs::path album = dir / "album";
    for (const char* picture : {"A.JPG", "b.jpeg", "sub/c.jpg", "sub/d/e.jpg"})
        WriteFile(album / picture, "jpeg");
    // A hand-written file with a comment, an upper-case key and sections of other names; the save
    // at exit must keep them all and add the missing keys with the file's own \n line ends.
    WriteFile(settings,
              "; kept\n[Album]\nTITLE=Trip\nwidth=800\n[mine]\nx=1\n[port]\nold=8080\n");

    ChildProcess lumarind(program.string(), {"--headless", "--root", album.string(), "--port", "0"}, environment());
    // published looks for flashobject.js, the last album file written, so all album files exist
    // once it holds.
    ASSERT_TRUE(WaitUntil([&] { return published(album); })) << lumarind.output();

    std::vector<std::string> entries;
    listPictures(album, "", entries);
    // A.JPG, sub/c.jpg and sub/d/e.jpg; only .jpg and .JPG count, so b.jpeg stays off the list.
    ASSERT_EQ(entries.size(), 3u);
    std::string list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MovieItemList>\r\n";
    for (const std::string& entry : entries)
        list += "<Item url=\"" + entry + "\" link=\"" + entry + "\" />\r\n";
    list += "</MovieItemList>\r\n";
    EXPECT_EQ(ReadFile(album / "movielist.xml"), list);
    // width=800 reaches config.xml and the upper-case TITLE=Trip becomes the page title.
    EXPECT_NE(ReadFile(album / "config.xml").find("\t\t<Width>800</Width>\r\n"), std::string::npos);
    EXPECT_NE(ReadFile(album / "index.html").find("\r\n<title>Trip</title>\r\n"), std::string::npos);
    for (const std::string& name : kAlbumFiles)
        EXPECT_TRUE(fs::exists(album / name)) << name;

    // The pictures are no JPEG data: the previews say so.
    EXPECT_TRUE(WaitUntil([&] { return lumarind.output().find("\nPreviews: 4 of 4, 4 failed\n") != std::string::npos; }))
        << lumarind.output();

    // After SIGTERM the exit code must be 0, every album file is removed and the pictures stay.
    lumarind.signal(SIGTERM);
    ASSERT_EQ(lumarind.waitForExit(20s), 0) << lumarind.output();
    for (const std::string& name : kAlbumFiles)
        EXPECT_FALSE(fs::exists(album / name)) << name;
    EXPECT_TRUE(fs::exists(album / "A.JPG"));
    // Existing keys stay in place, missing ones such as interval=3 are appended to their section,
    // [mine] and [port] survive untouched, and [option] and [internet] are added with Port=0 and
    // the root as given.
    EXPECT_EQ(ReadFile(settings),
              "; kept\n[Album]\nTITLE=Trip\nwidth=800\nheith=480\ninterval=3\n[mine]\nx=1\n[port]\nold=8080\n"
              "[option]\nsf=1\nsj=0\ndy=1\nactive=0\ntray=0\n"
              "[internet]\nPort=0\nusername=\npassword=\nroot=" + album.string() +
                  "\nlog=1\nauthentication=0\n");
    // Around the lines of the previews and the network name the log is the album's own.
    const std::string output = lumarind.output();
    // Collects every output line, newline included, except the preview and mDNS lines, which this
    // check leaves aside.
    std::string albumLines;
    for (std::size_t at = 0; at < output.size();) {
        const std::size_t end = output.find('\n', at) + 1;
        const std::string line = output.substr(at, end - at);
        if (!line.starts_with("Previews: ") && !line.starts_with("No preview of ") && !line.starts_with("No mDNS responder"))
            albumLines += line;
        at = end;
    }
    // What remains must be exactly two lines: the listening line and Stop listening.
    EXPECT_TRUE(albumLines.starts_with("Listening for HTTP connections on 0.0.0.0:")) << output;
    EXPECT_TRUE(albumLines.ends_with(".\nStop listening.\n")) << output;
    EXPECT_EQ(std::count(albumLines.begin(), albumLines.end(), '\n'), 2) << output;
}

TEST_F(HeadlessProgram, DefaultsToItsOwnFolderAndTakesThePortAsTyped)
{
    // No --root, so the program's folder is the album; the port argument "x0y" must be saved as
    // Port=0.
    ChildProcess lumarind(program.string(), {"--headless", "--port", "x0y"}, environment());
    ASSERT_TRUE(WaitUntil([&] { return published(programDir); })) << lumarind.output();
    // published holds even with no pictures, but movielist.xml is not written then.
    EXPECT_FALSE(fs::exists(programDir / "movielist.xml")) << "no pictures there";

    // SIGINT must end the run with the same cleanup and save as SIGTERM.
    lumarind.signal(SIGINT);
    ASSERT_EQ(lumarind.waitForExit(20s), 0) << lumarind.output();
    for (const std::string& name : kAlbumFiles)
        EXPECT_FALSE(fs::exists(programDir / name)) << name;
    const std::string saved = ReadFile(settings);
    EXPECT_NE(saved.find("\r\nPort=0\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\nroot=" + programDir.string() + "/\r\n"), std::string::npos) << saved;
}

TEST_F(HeadlessProgram, ARefusedSaveIsReportedAndFailsTheExit)
{
    // A folder with a file in it stands where the settings file belongs, so the save at exit
    // cannot replace it.
    fs::create_directory(settings);  // the settings file's place is taken by a folder
    WriteFile(settings / "inside", "x");
    const fs::path album = dir / "album";
    fs::create_directory(album);
    ChildProcess lumarind(program.string(), {"--headless", "--root", album.string(), "--port", "0"}, environment());
    ASSERT_TRUE(WaitUntil([&] { return published(album); })) << lumarind.output();
    lumarind.signal(SIGTERM);
    // Exit 1, with the reason as the very last output after Stop listening, and the album files
    // removed regardless.
    EXPECT_EQ(lumarind.waitForExit(20s), 1);
    EXPECT_TRUE(lumarind.output().ends_with("\nStop listening.\nlumarind: Unable to write to " +
                                            settings.string() + ".\n"))
        << lumarind.output();
    EXPECT_FALSE(published(album)) << "the album files are removed all the same";
}

TEST_F(HeadlessProgram, APortTakenByAnotherProgramEndsTheRunWithTheReason)
{
    int port = 0;
    UniqueFd taken = test::ListenOnAPortOfItsOwn(port);

    const fs::path album = dir / "album";
    fs::create_directory(album);
    ChildProcess lumarind(program.string(), {"--headless", "--root", album.string(), "--port", std::to_string(port)}, environment());
    EXPECT_EQ(lumarind.waitForExit(20s), 1);
    // Closed only after the program has exited, so the port stays taken for the whole start.
    taken.reset();
    EXPECT_EQ(lumarind.output(),
              "Exception ELmCouldNotBindSocket in Activate. Error is:\"Could not bind socket. Address and port are "
              "already in use.\".\nlumarind: Could not bind socket. Address and port are already in use.\n"
              "lumarind: The album server could not be started.\n");
    EXPECT_FALSE(published(album)) << "the album files are removed again";
    // A settings file exists after this failed start, unlike the refused command lines at the end,
    // which write none.
    EXPECT_TRUE(fs::exists(settings));
}

TEST_F(HeadlessProgram, ASecondCopyWithTheSameSettingsSaysWhyEndsAtOnceAndLeavesTheFirstServing)
{
    const fs::path album = dir / "album";
    fs::create_directory(album);
    ChildProcess first(program.string(), {"--headless", "--root", album.string(), "--port", "0"}, environment());
    ASSERT_TRUE(WaitUntil([&] { return first.output().find("Listening") != std::string::npos; })) << first.output();

    const auto started = std::chrono::steady_clock::now();
    ChildProcess second(program.string(), {"--headless", "--root", album.string(), "--port", "0"}, environment());
    EXPECT_EQ(second.waitForExit(20s), 1);
    // The second copy must give up within a second instead of waiting to serve.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(second.output(),
              "lumarind: Another copy of Lumarind already runs with the settings file " + settings.string() + ".\n");
    // A zero wait only checks that the first copy has not exited.
    EXPECT_FALSE(first.waitForExit(0ms)) << "the first keeps running";
    EXPECT_TRUE(published(album)) << "and keeps its album";

    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForExit(20s), 0);
}

TEST_F(HeadlessProgram, WithQrItPrintsTheGalleryAddressAndItsCodeOnceServingAndServesTheSameCode)
{
    const fs::path album = dir / "album";
    fs::create_directory(album);
    // page=gallery makes the gallery the album page, so the code's address ends in /.
    WriteFile(settings, "[Album]\npage=gallery\n");
    ChildProcess lumarind(program.string(), {"--headless", "--qr", "--root", album.string(), "--port", "0"},
                          environment());
    const int port = test::ListeningPort(lumarind);
    ASSERT_NE(port, 0);
    // The gallery is the album page: the code leads to "/", at the port as the settings give it.
    const auto match =
        test::PrintedMatch(lumarind, std::regex("\nOpen (http://[0-9.]+:0/) or scan this code with a phone:\n"));
    ASSERT_FALSE(match.empty());
    // The printed address carries port 0 from the settings, not the port actually bound; the
    // expected text is the matched header followed by the half-block rendering of that address's
    // code.
    const std::string address = match[1];
    const std::string printed = match[0] + QrHalfBlocks(QrCode(address));
    EXPECT_TRUE(WaitUntil([&] { return lumarind.output().find(printed) != std::string::npos; })) << lumarind.output();

    // A second phone scans the gallery's own copy of the code: the same address.
    test::RawClient client(port);
    client.Send("GET /.lumarind/qr.svg HTTP/1.1\r\n\r\n");
    // The served SVG must encode the very address printed to the terminal.
    EXPECT_EQ(test::BodyOf(client.ReadAll()), QrSvg(QrCode(address)));

    lumarind.signal(SIGTERM);
    EXPECT_EQ(lumarind.waitForExit(20s), 0) << lumarind.output();
}

TEST_F(HeadlessProgram, WithoutQrAPipeGetsNoCode)
{
    const fs::path album = dir / "album";
    fs::create_directory(album);
    ChildProcess lumarind(program.string(), {"--headless", "--root", album.string(), "--port", "0"}, environment());
    ASSERT_NE(test::ListeningPort(lumarind), 0);
    lumarind.signal(SIGTERM);
    ASSERT_EQ(lumarind.waitForExit(20s), 0) << lumarind.output();
    const std::string output = lumarind.output();
    EXPECT_EQ(output.find("scan this code"), std::string::npos) << output;
    EXPECT_EQ(output.find("\u2580"), std::string::npos) << output;
}

// The same program with its window, on Qt's offscreen platform.
TEST_F(HeadlessProgram, TheWindowedProgramClosesThroughTheSameSequenceAndRunsOnce)
{
    // The window module is copied beside the program copy; the last-but-one test runs without it.
    fs::copy_file(LUMARIND_WINDOW_MODULE, programDir / fs::path(LUMARIND_WINDOW_MODULE).filename());
    const fs::path album = dir / "album";
    WriteFile(album / "a.jpg", "jpeg");
    // No arguments are given, so active=1, the port and the root all come from the settings.
    WriteFile(settings, "[option]\nactive=1\n[internet]\nPort=0\nroot=" + album.string() + "\n");
    std::vector<std::string> session = environment();
    session.push_back("QT_QPA_PLATFORM=offscreen");
    ChildProcess window(program.string(), {}, session);
    ASSERT_TRUE(WaitUntil([&] { return published(album); })) << window.output();

    const auto started = std::chrono::steady_clock::now();
    // A second windowed copy with the same settings ends with 0 within a second, unlike a headless
    // second copy, which exits with 1.
    ChildProcess second(program.string(), {}, session);
    EXPECT_EQ(second.waitForExit(20s), 0) << second.output();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_FALSE(window.waitForExit(0ms)) << "the first keeps running";

    window.signal(SIGTERM);
    ASSERT_EQ(window.waitForExit(20s), 0) << window.output();
    EXPECT_FALSE(published(album)) << "the album files are removed";
    EXPECT_TRUE(fs::exists(album / "a.jpg"));
    const std::string saved = ReadFile(settings);
    // The save keeps active=1 and writes a complete file, the default title included.
    EXPECT_NE(saved.find("\nactive=1\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\ntitle=Lumarind\n"), std::string::npos) << "a complete file: " << saved;
}

TEST_F(HeadlessProgram, WithoutItsWindowModuleTheProgramSaysSo)
{
    // No arguments and no window module beside the program: exit 1 with a hint to use --headless.
    ChildProcess lumarind(program.string(), {}, environment());
    EXPECT_EQ(lumarind.waitForExit(20s), 1);
    EXPECT_TRUE(lumarind.output().starts_with("lumarind: the window cannot be shown (run with --headless"))
        << lumarind.output();
}

TEST_F(HeadlessProgram, BadCommandLinesAreRefusedWithUsage)
{
    // A root that does not exist and an unknown option are each refused with exit 2 and the usage
    // text.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--headless", "--root", (dir / "nowhere").string()},
          std::vector<std::string>{"--headless", "--frobnicate"}}) {
        ChildProcess lumarind(program.string(), arguments, environment());
        EXPECT_EQ(lumarind.waitForExit(20s), 2);
        EXPECT_NE(lumarind.output().find("usage: lumarind"), std::string::npos) << lumarind.output();
    }
    // Neither refused start may create the settings file.
    EXPECT_FALSE(fs::exists(settings)) << "a refused start writes nothing";
}

}  // namespace
}  // namespace lumarind
