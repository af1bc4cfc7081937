/*
 * Drives AlbumPublisher against a temporary root folder and a RecordingHost that logs each window
 * call as a short string. The written album files are compared byte for byte with expected text or
 * with the repository's templates, viewer files and movies. The tests cover what publishing
 * writes, how settings are escaped into XML and HTML, and when an old picture list is left alone.
 * They also check which failures are swallowed or thrown, and the order of host calls when a new
 * root folder is chosen. Each test gets a fresh folder, settings and publisher through the
 * fixture.
 */
#include "album/AlbumPublisher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "TempDir.h"
#include "album/AlbumFiles.h"
#include "album/FileIO.h"

namespace lumarind {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// The seven names the publisher writes and RemoveAlbumFiles deletes; other files in the root must
// stay.
const std::vector<std::string> kAlbumFiles = {"config.xml", "index.html",    "Movie.html",    "main.swf",
                                              "pre.swf",    "movielist.xml", "flashobject.js"};

// Records what publishing asks of the window, in order.
class RecordingHost : public AlbumPublisherHost {
public:
    void switchOff() override { calls.push_back("untick"); }
    void saveSettings() override
    {
        calls.push_back("save");
        // Throws after recording, so a test can see that a save was attempted even when it fails.
        if (failSave)
            throw std::runtime_error("Unable to write to settings");
    }
    std::optional<RootFolderChoice> chooseRootFolder(const std::string& start) override
    {
        calls.push_back("choose " + start);
        // Empty unless a test sets it, which the publisher takes as a cancelled dialog.
        return choice;
    }
    void setBusyCursor(bool busy) override { calls.push_back(busy ? "busy" : "normal"); }
    void showInformation(std::string_view text) override { calls.push_back("message " + std::string(text)); }

    std::vector<std::string> calls;
    std::optional<RootFolderChoice> choice;
    bool failSave = false;
};

std::string sourceFile(const std::string& relative)
{
    // Expectations are read from the same source files the publisher copies, so a change to them
    // does not break the test.
    return ReadFile(fs::path(LUMARIND_SOURCE_DIR) / relative);
}

std::string crlf(const std::vector<std::string>& lines)
{
    // Every line, the last one included, ends in CR LF: {"a", "b"} gives "a\r\nb\r\n".
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// The index template from the repository with the two title lines replaced.
std::string expectedIndexPage(const std::string& title)
{
    std::string source = sourceFile("assets/templates/index.html");
    std::vector<std::string> lines;
    // Splits the template at each LF, dropping the separators, so crlf can join the lines again
    // with CR LF.
    for (std::size_t start = 0; start < source.size();) {
        const auto end = source.find('\n', start);
        lines.push_back(source.substr(start, end - start));
        start = end + 1;
    }
    // Indexes 6 and 20 are the template lines that hold the title; at throws if the template is
    // shorter.
    lines.at(6) = "<title>" + title + "</title>";
    lines.at(20) = title;
    return crlf(lines);
}

class AlbumPublisherTest : public testing::Test {
protected:
    // Every test publishes into its own temporary folder.
    AlbumPublisherTest() { settings.root = root.str(); }

    std::string album(const std::string& name) const { return ReadFile(root / name); }
    bool has(const std::string& name) const { return fs::exists(root / name); }

    TempDir root;
    AlbumSettings settings;
    RecordingHost host;
    // Declared after settings and host, so both exist when the publisher is built from them.
    AlbumPublisher publisher{settings, host};
};

TEST_F(AlbumPublisherTest, PublishWritesTheSevenFilesByteForByte)
{
    WriteFile(root / "A.JPG", "x");
    WriteFile(root / "b.jpeg", "x");
    publisher.PublishAlbum();

    // Only A.JPG is in the list although b.jpeg was written too, and its URL starts at the root
    // with "/".
    EXPECT_EQ(album("movielist.xml"), crlf({R"(<?xml version="1.0" encoding="UTF-8"?><MovieItemList>)",
                                            R"(<Item url="/A.JPG" link="/A.JPG" />)", "</MovieItemList>"}));
    // The defaults show as 640 by 480, scale 1, interval 3, random 0 and fade 1; the tabs, the
    // space after Background and the uneven indenting must all match exactly.
    EXPECT_EQ(album("config.xml"), crlf({R"(<?xml version="1.0" encoding="UTF-8"?>)",
                                         "<MultiMovieLoader_profile>",
                                         "\t<StageProperties enabled=\"true\">",
                                         "\t\t<Width>640</Width>",
                                         "\t\t<Height>480</Height>",
                                         "\t\t<Scale>1</Scale>",
                                         "\t\t<Background enabled=\"true\"> ",
                                         "\t\t\t<Bgcolor>0xC5D1E8</Bgcolor>",
                                         "\t\t\t</Background>",
                                         "\t\t\t</StageProperties>",
                                         "\t\t\t<OptionProperties enabled=\"true\">",
                                         "\t\t<Interval>3</Interval>",
                                         "\t\t<Random>0</Random>",
                                         "\t\t<Fade>1</Fade>",
                                         "  \t</OptionProperties>",
                                         "    </MultiMovieLoader_profile>"}));
    EXPECT_EQ(album("index.html"), expectedIndexPage("Lumarind"));
    for (const char* viewer : {"Movie.html", "flashobject.js"})
        EXPECT_EQ(album(viewer), sourceFile(std::string("assets/viewer/") + viewer)) << viewer;
    for (const char* movie : {"main.swf", "pre.swf"})
        EXPECT_EQ(album(movie), ReadFile(fs::path(LUMARIND_MOVIES_DIR) / movie)) << movie;
    // PublishAlbum alone never calls the host: no save and no message.
    EXPECT_TRUE(host.calls.empty()) << "publishing neither saves nor shows anything";
}

TEST_F(AlbumPublisherTest, SettingsGoIntoTheFilesAsTyped)
{
    // Values go in without checks: a width of abc and zoom, fade and shuffle of 0, -1 and 1 are
    // written just as set.
    settings.title = "Tom & Jerry <2026>";
    settings.width = "abc";
    settings.zoom = 0;
    settings.shuffle = 1;
    settings.fade = -1;
    settings.background = 0;
    publisher.PublishAlbum();

    const std::string config = album("config.xml");
    for (const char* line : {"\t\t<Width>abc</Width>\r\n", "\t\t<Scale>0</Scale>\r\n",
                             "\t\t<Background enabled=\"false\"> \r\n", "\t\t<Random>1</Random>\r\n",
                             "\t\t<Fade>-1</Fade>\r\n"})
        EXPECT_NE(config.find(line), std::string::npos) << line;
    // In the HTML page the ampersand and angle brackets of the title become entities.
    EXPECT_EQ(album("index.html"), expectedIndexPage("Tom &amp; Jerry &lt;2026&gt;"));
}

// The whole page, so that a change to any other line of the template shows too.
TEST_F(AlbumPublisherTest, TheIndexPageIsUtf8WithTheTitleShownAsTyped)
{
    settings.title = "été — 日本 <b>&</b> \"q\"";
    publisher.PublishAlbum();
    // The expected title as escaped UTF-8 bytes, with <, >, & and the double quote turned into
    // entities.
    const std::string title = "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC &lt;b&gt;&amp;&lt;/b&gt; &quot;q&quot;";
    // The title appears twice, in the head and in the body, and every other line must match the
    // template exactly.
    EXPECT_EQ(album("index.html"),
              crlf({R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN")",
                    R"("http://www.w3.org/TR/html4/loose.dtd">)",
                    "<html>",
                    "<head>",
                    R"(<meta http-equiv="Content-Type" content="text/html; charset=utf-8">)",
                    "",
                    "<title>" + title + "</title>",
                    "<!--",
                    ".style1 {",
                    "\tfont-size: 18px;",
                    "\tfont-weight: bold;",
                    "}",
                    ".style2 {font-size: 1}",
                    "-->",
                    "</style>",
                    "</head>",
                    "",
                    "<body>",
                    R"(<p align="center" class="style1">)",
                    "",
                    title,
                    R"(<table width="100%"  border="0">)",
                    "  <tr>",
                    R"(    <td><div align="center"><iframe name="Movie" align="center" marginwidth="0" marginheight="0" width="640" )",
                    R"(height="480" src="Movie.html" frameborder="0"></iframe>)",
                    "</div></td>",
                    "  </tr>",
                    "</table>",
                    R"(<p align="center" class="style2"> <font color="#909090">Creat by <a )",
                    R"(href="https://lumarind.example/">Lumarind</a>. </font></p>)",
                    "</body>",
                    "</html>"}));
}

TEST_F(AlbumPublisherTest, TheXmlFilesStayXmlWhateverTheNames)
{
    // A file name holding &, <, > and quotes is percent-encoded in the movie list, so the XML
    // stays well formed.
    WriteFile(root / "Tom & Jerry <\"1\">.jpg", "x");
    settings.width = "1&2";
    settings.interval = "<3>";
    publisher.PublishAlbum();
    EXPECT_EQ(album("movielist.xml"),
              crlf({R"(<?xml version="1.0" encoding="UTF-8"?><MovieItemList>)",
                    R"(<Item url="/Tom %26 Jerry %3C%221%22%3E.jpg" link="/Tom %26 Jerry %3C%221%22%3E.jpg" />)",
                    "</MovieItemList>"}));
    // pictureList gives the same encoded URLs that went into the list.
    EXPECT_EQ(publisher.pictureList(), std::vector<std::string>{"/Tom %26 Jerry %3C%221%22%3E.jpg"});
    const std::string config = album("config.xml");
    // Settings written into config.xml are entity-escaped, unlike the percent-encoded URLs.
    EXPECT_NE(config.find("\t\t<Width>1&amp;2</Width>\r\n"), std::string::npos);
    EXPECT_NE(config.find("\t\t<Interval>&lt;3&gt;</Interval>\r\n"), std::string::npos);
}

TEST_F(AlbumPublisherTest, WithoutPicturesTheListIsNotWrittenAndAnOldOneStays)
{
    // With no JPEGs in the root, every album file but movielist.xml is written.
    publisher.PublishAlbum();
    EXPECT_FALSE(has("movielist.xml"));
    for (const auto& name : kAlbumFiles)
        EXPECT_EQ(has(name), name != "movielist.xml") << name;

    // A list left from earlier is not replaced by an empty one.
    WriteFile(root / "movielist.xml", "earlier list");
    publisher.PublishAlbum();
    EXPECT_EQ(album("movielist.xml"), "earlier list");
}

TEST_F(AlbumPublisherTest, PublishSwallowsFailuresAndKeepsWhatWasWritten)
{
    // A folder named index.html makes writing that file fail: the files written before it stay,
    // and the ones after it are not written.
    fs::create_directory(root / "index.html");  // a folder where a file must go
    WriteFile(root / "x.jpg", "x");
    EXPECT_NO_THROW(publisher.PublishAlbum());
    EXPECT_TRUE(has("movielist.xml"));
    EXPECT_TRUE(has("config.xml"));
    EXPECT_FALSE(has("Movie.html")) << "the publish stopped at the index page";

    // A missing root folder is swallowed too.
    settings.root = (root / "missing").string();
    EXPECT_NO_THROW(publisher.PublishAlbum());
}

TEST_F(AlbumPublisherTest, ApplySavesRewritesAndSays)
{
    publisher.PublishAlbum();
    WriteFile(root / "new.jpg", "x");
    settings.title = "First";
    // Apply writes the settings files again after saving but does not scan for pictures, so
    // new.jpg gets no list.
    publisher.Apply();
    settings.title = "Second";
    publisher.Apply();

    EXPECT_EQ(album("index.html"), expectedIndexPage("Second"));
    EXPECT_FALSE(has("movielist.xml")) << "Apply does not scan again";
    // Each Apply saves first and then shows its message, once per call.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"save", "message The new settings applied!", "save",
                                                    "message The new settings applied!"}));
}

TEST_F(AlbumPublisherTest, ApplyStopsAtTheFirstFileItCannotWrite)
{
    // A folder named Movie.html makes Apply fail after index.html and before main.swf.
    fs::create_directory(root / "Movie.html");
    try {
        // Unlike PublishAlbum, Apply lets ECreateFileError out, with the system's reason after the
        // quoted file name.
        publisher.Apply();
        FAIL() << "Apply reported success";
    } catch (const ECreateFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create file \"" + (root / "Movie.html").string() + "\". Is a directory");
    }
    EXPECT_TRUE(has("index.html"));
    EXPECT_FALSE(has("main.swf"));
    // The save came before the files, so it was already made, and the success message never comes.
    EXPECT_EQ(host.calls, std::vector<std::string>{"save"}) << "no success message";
}

TEST_F(AlbumPublisherTest, RemoveAlbumFilesTakesOnlyTheSeven)
{
    publisher.PublishAlbum();
    WriteFile(root / "movielist.xml", "x");
    WriteFile(root / "mine.jpg", "x");
    WriteFile(root / "notes.txt", "x");
    RemoveAlbumFiles(root.str());
    for (const auto& name : kAlbumFiles)
        EXPECT_FALSE(has(name)) << name;
    EXPECT_TRUE(has("mine.jpg"));
    EXPECT_TRUE(has("notes.txt"));
    EXPECT_NO_THROW(RemoveAlbumFiles(root.str())) << "missing files are ignored";
}

class ChooseRootFolder : public AlbumPublisherTest {
protected:
    ChooseRootFolder()
    {
        // Each test here starts from a published root whose movie list was then replaced, so a
        // test can tell whether the list was rewritten or left alone.
        publisher.PublishAlbum();
        WriteFile(root / "movielist.xml", "old list");
    }
    std::string newFolder(const std::string& name)
    {
        fs::create_directory(root / name);
        return (root / name).string();
    }
};

TEST_F(ChooseRootFolder, CancelChangesNothing)
{
    // host.choice is empty, which the publisher takes as a cancel: the root stays and no file is
    // touched.
    publisher.ChooseRootFolder();
    EXPECT_EQ(settings.root, root.str());
    // Switching off comes first, then the dialog, which opens at the current root.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"untick", "choose " + root.str()}));
    for (const auto& name : kAlbumFiles)
        EXPECT_TRUE(has(name)) << name;
}

TEST_F(ChooseRootFolder, AFolderWithPicturesIsPublishedAndTheOldOneCleared)
{
    const std::string target = newFolder("next");
    // The picture is one folder down, and its URL comes out as trip/p.jpg, without a leading
    // slash.
    WriteFile(fs::path(target) / "trip" / "p.jpg", "x");
    host.choice = RootFolderChoice{target, true};
    publisher.ChooseRootFolder();

    EXPECT_EQ(settings.root, target);
    // The cursor is busy only around the scan; the save and the success message follow once it is
    // back to normal.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"untick", "choose " + root.str(), "busy", "normal", "save",
                                                    "message The new settings applied!"}));
    EXPECT_EQ(ReadFile(fs::path(target) / "movielist.xml"),
              crlf({R"(<?xml version="1.0" encoding="UTF-8"?><MovieItemList>)",
                    R"(<Item url="trip/p.jpg" link="trip/p.jpg" />)", "</MovieItemList>"}));
    // All seven files are in the new folder and none are left in the old one.
    for (const auto& name : kAlbumFiles) {
        EXPECT_TRUE(fs::exists(fs::path(target) / name)) << name;
        EXPECT_FALSE(has(name)) << name;
    }
}

TEST_F(ChooseRootFolder, AFolderWithoutPicturesSaysSoAndStillMoves)
{
    const std::string target = newFolder("empty");
    host.choice = RootFolderChoice{target, true};
    publisher.ChooseRootFolder();

    // The root still moves to the new folder, and the old folder's album files are removed.
    EXPECT_EQ(settings.root, target);
    // Without pictures the message comes while the cursor is still busy, and there is neither a
    // save nor a success message.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"untick", "choose " + root.str(), "busy",
                                                    "message Can't find JPG files.", "normal"}));
    EXPECT_TRUE(fs::is_empty(target)) << "nothing is written into the new folder";
    for (const auto& name : kAlbumFiles)
        EXPECT_FALSE(has(name)) << name;
}

TEST_F(ChooseRootFolder, TheSameFolderAgainRewritesWithoutDeleting)
{
    WriteFile(root / "a.jpg", "x");
    // Choosing the current root again republishes in place: the album files are not deleted first,
    // and the list is rewritten with a.jpg.
    host.choice = RootFolderChoice{root.str(), true};
    publisher.ChooseRootFolder();
    EXPECT_EQ(album("movielist.xml"), crlf({R"(<?xml version="1.0" encoding="UTF-8"?><MovieItemList>)",
                                            R"(<Item url="/a.jpg" link="/a.jpg" />)", "</MovieItemList>"}));
    for (const auto& name : kAlbumFiles)
        EXPECT_TRUE(has(name)) << name;
}

TEST_F(ChooseRootFolder, AFailedApplyKeepsTheOldFolderAndRestoresTheCursor)
{
    const std::string target = newFolder("next");
    WriteFile(fs::path(target) / "p.jpg", "x");
    host.choice = RootFolderChoice{target, true};
    // The save throws, and the exception leaves ChooseRootFolder.
    host.failSave = true;
    EXPECT_THROW(publisher.ChooseRootFolder(), std::runtime_error);
    // Nothing is called on the host after the failed save.
    EXPECT_EQ(host.calls.back(), "save");
    // The cursor was still set back to normal.
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "normal"), host.calls.end());
    // The old folder keeps its files, its replaced list included.
    EXPECT_EQ(album("movielist.xml"), "old list") << "the old folder keeps its files";
}

}  // namespace
}  // namespace lumarind
