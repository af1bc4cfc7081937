#include "app/AutostartEntry.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "app/IniFile.h"

namespace lumarind {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(AutostartEntry, TickWritesTheProgramAndUntickRemovesIt)
{
    TempDir dir;
    const AutostartEntry entry((dir / "xdg" / "autostart").string(), "/opt/lumarind/lumarind");
    EXPECT_FALSE(entry.Read());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "xdg" / "autostart")) << "opening creates the folder";

    entry.Write(true);
    EXPECT_TRUE(entry.Read());
    EXPECT_EQ(entry.file(), (dir / "xdg" / "autostart" / "vellisto.desktop").string());
    const IniFile desktop(entry.file());
    EXPECT_EQ(desktop.ReadString("Desktop Entry", "Exec", ""), "/opt/lumarind/lumarind");
    EXPECT_EQ(desktop.ReadString("Desktop Entry", "Type", ""), "Application");

    // A moved program writes its new path over the old one.
    const AutostartEntry moved((dir / "xdg" / "autostart").string(), "/usr/bin/lumarind");
    moved.Write(true);
    EXPECT_EQ(IniFile(entry.file()).ReadString("Desktop Entry", "Exec", ""), "/usr/bin/lumarind");

    entry.Write(false);
    EXPECT_FALSE(entry.Read());
    EXPECT_FALSE(std::filesystem::exists(entry.file()));
    EXPECT_NO_THROW(entry.Write(false)) << "unticking twice is silent";
}

TEST(AutostartEntry, AnEntryWithoutCommandIsUnticked)
{
    TempDir dir;
    WriteFile(dir / "autostart" / "vellisto.desktop", "[Desktop Entry]\nExec=\n");
    EXPECT_FALSE(AutostartEntry((dir / "autostart").string(), "/p").Read());
}

TEST(AutostartEntry, ARefusedFolderReadsAsAbsentAndTickingFails)
{
    TempDir dir;
    WriteFile(dir / "not-a-folder", "x");  // the config folder is a file: nothing can go under it
    const AutostartEntry entry((dir / "not-a-folder" / "autostart").string(), "/p");
    EXPECT_FALSE(entry.Read());
    try {
        entry.Write(true);
        FAIL() << "ticking was reported as stored";
    } catch (const EAutostartException& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'Vellisto'");
    }
    EXPECT_NO_THROW(entry.Write(false)) << "unticking fails silently";
}

TEST(AutostartEntry, ExecValueQuotesWhatTheFormatReserves)
{
    EXPECT_EQ(AutostartEntry::ExecValue("/usr/bin/lumarind"), "/usr/bin/lumarind");
    EXPECT_EQ(AutostartEntry::ExecValue("/opt/My Apps/lumarind"), "\"/opt/My Apps/lumarind\"");
    EXPECT_EQ(AutostartEntry::ExecValue("/opt/100%/lumarind"), "/opt/100%%/lumarind");
    EXPECT_EQ(AutostartEntry::ExecValue("/opt/a$b/\"x\""), "\"/opt/a\\\\$b/\\\\\"x\\\\\"\"");
}

}  // namespace
}  // namespace lumarind
