/*
 * Checks how SaveSettings and LoadSettings map a Settings value to an INI file and back, with a
 * fresh temporary folder for each test. Saving writes a fixed layout of album, option and internet
 * sections with CRLF line ends. Optional keys such as page, router and https appear only once they
 * have been chosen. Loading leaves a field as it was when its key is missing or cannot be read.
 * Saving keeps what a hand-edited file holds beyond its own keys, and IniFile reads single keys
 * back wherever the whole text is not compared.
 */
#include "app/SettingsStore.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "app/IniFile.h"

namespace lumarind {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Only root is set, so the expected text pins both the key order and every default value,
// including the key spelled heith.
TEST(SettingsStore, AFileFromScratchHasTheFixedLayout)
{
    TempDir dir;
    Settings fields;
    fields.album.root = "/opt/lumarind/";
    SaveSettings(fields, (dir / "vellisto.ini").string());
    EXPECT_EQ(ReadFile(dir / "vellisto.ini"),
              "[album]\r\ntitle=Lumarind\r\nwidth=640\r\nheith=480\r\ninterval=3\r\n"
              "[option]\r\nsf=1\r\nsj=0\r\ndy=1\r\nactive=0\r\ntray=0\r\n"
              "[internet]\r\nPort=8080\r\nusername=\r\npassword=\r\nroot=/opt/lumarind/\r\nlog=1\r\n"
              "authentication=0\r\n");
}

TEST(SettingsStore, RoundTripsEveryField)
{
    TempDir dir;
    const std::string path = (dir / "vellisto.ini").string();
    Settings saved;
    // The aggregate fills AlbumSettings in declaration order; the values between fade and root are
    // set but not checked below, and the password holds '=', a space and quotes to show such text
    // comes back unchanged.
    saved.album = {"T", "1", "2", "9", 0, 1, 0, 1, "0xC5D1E8", "/root dir", "user", "p=ss \"x\"", true, false};
    saved.port = "8080";
    saved.active = true;
    saved.tray = true;
    SaveSettings(saved, path);

    Settings loaded;
    LoadSettings(loaded, path);
    const AlbumSettings& a = loaded.album;
    EXPECT_EQ(a.title, "T");
    EXPECT_EQ(a.width, "1");
    EXPECT_EQ(a.height, "2");
    EXPECT_EQ(a.interval, "9");
    EXPECT_EQ(a.zoom, 0);
    EXPECT_EQ(a.shuffle, 1);
    EXPECT_EQ(a.fade, 0);
    EXPECT_EQ(a.root, "/root dir");
    EXPECT_EQ(a.username, "user");
    EXPECT_EQ(a.password, "p=ss \"x\"");
    EXPECT_TRUE(a.authentication);
    EXPECT_FALSE(a.log);
    EXPECT_EQ(loaded.port, "8080");
    EXPECT_TRUE(loaded.active);
    EXPECT_TRUE(loaded.tray);
}

TEST(SettingsStore, TheAlbumPageIsWrittenOnceChosen)
{
    TempDir dir;
    const std::string path = (dir / "vellisto.ini").string();
    // The file holds only the page key, so the returned page shows how that one text was read:
    // "gallery" and "Gallery" both give Gallery, so case is ignored, and "slides" falls back to
    // Classic.
    const auto pageOf = [&](std::string_view text) {
        WriteFile(dir / "vellisto.ini", "[album]\r\npage=" + std::string(text) + "\r\n");
        Settings fields;
        LoadSettings(fields, path);
        return fields.album.page;
    };
    EXPECT_EQ(pageOf("gallery"), AlbumPage::Gallery);
    EXPECT_EQ(pageOf("Gallery"), AlbumPage::Gallery);
    EXPECT_EQ(pageOf("classic"), AlbumPage::Classic);
    EXPECT_EQ(pageOf("slides"), AlbumPage::Classic) << "an unknown page keeps the classic one";

    Settings fields;
    fields.album.page = AlbumPage::Gallery;
    // Saving Gallery and then Classic checks that the key is rewritten, not dropped, when the
    // choice goes back.
    SaveSettings(fields, path);
    EXPECT_EQ(IniFile(path).ReadString("album", "page", ""), "gallery");
    fields.album.page = AlbumPage::Classic;
    SaveSettings(fields, path);
    EXPECT_EQ(IniFile(path).ReadString("album", "page", ""), "classic") << "switching back is kept too";
}

TEST(SettingsStore, TheRouterBoxIsWrittenOnceTicked)
{
    TempDir dir;
    const std::string path = (dir / "vellisto.ini").string();
    Settings fields;
    SaveSettings(fields, path);
    // The fallback "absent" tells a missing key from an empty one: a file saved while the box was
    // never ticked has no router key at all.
    EXPECT_EQ(IniFile(path).ReadString("internet", "router", "absent"), "absent") << "never ticked";

    fields.openRouterPort = true;
    SaveSettings(fields, path);
    EXPECT_EQ(IniFile(path).ReadString("internet", "router", ""), "1");
    Settings loaded;
    LoadSettings(loaded, path);
    EXPECT_TRUE(loaded.openRouterPort);

    // Once written, the key stays and becomes 0, so a later load reads false from the file rather
    // than from a default.
    fields.openRouterPort = false;
    SaveSettings(fields, path);
    EXPECT_EQ(IniFile(path).ReadString("internet", "router", ""), "0") << "unticking is kept too";
    LoadSettings(loaded, path);
    EXPECT_FALSE(loaded.openRouterPort);
}

TEST(SettingsStore, HttpsAndItsFilesAreWrittenOnceChosen)
{
    TempDir dir;
    const std::string path = (dir / "vellisto.ini").string();
    Settings fields;
    SaveSettings(fields, path);
    const std::string plain = ReadFile(dir / "vellisto.ini");
    // Searching the raw text rather than reading one key shows that no https or certificate line
    // exists at all.
    EXPECT_EQ(plain.find("https"), std::string::npos) << "a file that never chose keeps its layout";
    EXPECT_EQ(plain.find("certificate"), std::string::npos);

    fields.https = true;
    fields.certificate = "/etc/lumarind/photos.pem";
    fields.key = "/etc/lumarind/photos.key";
    SaveSettings(fields, path);
    Settings loaded;
    LoadSettings(loaded, path);
    EXPECT_TRUE(loaded.https);
    EXPECT_EQ(loaded.certificate, "/etc/lumarind/photos.pem");
    EXPECT_EQ(loaded.key, "/etc/lumarind/photos.key");

    fields.https = false;
    fields.certificate.clear();
    fields.key.clear();
    SaveSettings(fields, path);
    const IniFile ini(path);
    EXPECT_EQ(ini.ReadString("internet", "https", ""), "0") << "switching back is kept too";
    // The fallback "x" would come back for a dropped key, so the empty results show certificate
    // and key are still written, only empty.
    EXPECT_EQ(ini.ReadString("internet", "certificate", "x"), "");
    EXPECT_EQ(ini.ReadString("internet", "key", "x"), "");
}

TEST(SettingsStore, MissingOrBadValuesKeepTheFields)
{
    TempDir dir;
    // Uses LF line ends, and each value probes one rule: height under a key the loader does not
    // read, sf and log not numbers, sj out of range, active written as 0x1, and Port empty.
    WriteFile(dir / "vellisto.ini",
              "[album]\nheight=999\n[option]\nsf=abc\nsj=7\nactive=0x1\n[internet]\nlog=yes\nPort=\n");
    Settings fields;
    // log starts false although its default is 1, so the check below shows that an unreadable
    // value keeps what the field held, not the default.
    fields.album.log = false;
    LoadSettings(fields, (dir / "vellisto.ini").string());
    EXPECT_EQ(fields.album.height, "480") << "the key is heith";
    EXPECT_EQ(fields.album.zoom, 1) << "not a number";
    // Unlike the unreadable sf, a number out of the choice's range does change the field: shuffle
    // becomes -1.
    EXPECT_EQ(fields.album.shuffle, -1) << "a two-entry choice cannot select entry 7";
    EXPECT_TRUE(fields.active);
    EXPECT_FALSE(fields.album.log) << "yes is not a number: the field's value stays";
    EXPECT_EQ(fields.port, "") << "strings are taken without validation";
    EXPECT_EQ(fields.album.root, "");

    Settings none;
    // A file that does not exist leaves every field at its default.
    LoadSettings(none, (dir / "missing.ini").string());
    EXPECT_EQ(none.album.title, "Lumarind");
    EXPECT_EQ(none.port, "8080");
}

TEST(SettingsStore, SavingKeepsTheRestOfAHandEditedFile)
{
    TempDir dir;
    const std::string path = (dir / "vellisto.ini").string();
    // Section and key names match without regard to case: [Album] and Title are reused in place,
    // and [PORT] is read back as port below. Keys the store lacks in a reused section go after its
    // last key, before its blank line, and missing sections go at the end.
    WriteFile(dir / "vellisto.ini",
              "; my comment\r\n[PORT]\r\nold=8080\r\n[Album]\r\nTitle=Old\r\nmine=1\r\n\r\n[unknown]\r\nx=y\r\n");
    Settings fields;
    fields.album.title = "New";
    fields.album.root = "/a";
    SaveSettings(fields, path);
    EXPECT_EQ(ReadFile(dir / "vellisto.ini"),
              "; my comment\r\n[PORT]\r\nold=8080\r\n"
              "[Album]\r\nTitle=New\r\nmine=1\r\nwidth=640\r\nheith=480\r\ninterval=3\r\n\r\n"
              "[unknown]\r\nx=y\r\n"
              "[option]\r\nsf=1\r\nsj=0\r\ndy=1\r\nactive=0\r\ntray=0\r\n"
              "[internet]\r\nPort=8080\r\nusername=\r\npassword=\r\nroot=/a\r\nlog=1\r\nauthentication=0\r\n");
    EXPECT_EQ(IniFile(path).ReadString("port", "old", ""), "8080");
}

}  // namespace
}  // namespace lumarind
