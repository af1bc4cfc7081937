#include "app/IniFile.h"

#include <gtest/gtest.h>

#include "TempDir.h"

namespace lumarind {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const char* const kHandEdited =
    "; Lumarind settings, edited by hand\n"
    "[Album]\n"
    "  TITLE = \"Summer 2026\"  \n"
    "Width='800'\n"
    "heith=  600\n"
    "\n"
    "; the next section is mine\n"
    "[extra]\n"
    "keep=me\n"
    "[Option]\n"
    "SF=0x1\n"
    "sj = yes\n"
    "dy=-7\n"
    "log=2\n"
    "eq=a=b\n"
    "empty=\n"
    "[Option]\n"
    "second=copy";

struct ReadCase {
    const char* section;
    const char* key;
    const char* expected;
};

TEST(IniFile, ReadsTrimmedUnquotedValuesWithoutRegardToCase)
{
    TempDir dir;
    WriteFile(dir / "a.ini", kHandEdited);
    const IniFile ini((dir / "a.ini").string());
    for (const ReadCase& c : std::initializer_list<ReadCase>{
             {"album", "title", "Summer 2026"},
             {"ALBUM", "width", "800"},
             {"album", "heith", "600"},
             {" album ", "Heith", "600"},
             {"option", "eq", "a=b"},
             {"option", "empty", ""},
             {"extra", "keep", "me"},
             {"option", "second", "default"},  // only the first of two equal sections counts
             {"album", "height", "default"},
             {"nosuch", "title", "default"},
         })
        EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;
}

TEST(IniFile, NumbersAndBooleans)
{
    TempDir dir;
    WriteFile(dir / "a.ini", kHandEdited);
    const IniFile ini((dir / "a.ini").string());
    EXPECT_EQ(ini.ReadInteger("option", "sf", 5), 1) << "hex after 0x";
    EXPECT_EQ(ini.ReadInteger("option", "sj", 5), 5) << "text gives the default";
    EXPECT_EQ(ini.ReadInteger("option", "dy", 5), -7);
    EXPECT_EQ(ini.ReadInteger("option", "empty", 5), 5);
    EXPECT_EQ(ini.ReadInteger("option", "missing", 5), 5);
    EXPECT_TRUE(ini.ReadBool("option", "log", false)) << "any non-zero number is true";
    EXPECT_TRUE(ini.ReadBool("option", "sf", false));
    EXPECT_TRUE(ini.ReadBool("option", "sj", true)) << "yes is not a number: default";
    EXPECT_FALSE(ini.ReadBool("option", "sj", false));
}

TEST(IniFile, IntegerForms)
{
    TempDir dir;
    WriteFile(dir / "n.ini", "[n]\na=0x\nb=0X1f\nc=+12\nd=12abc\ne=2147483648\nf=0xFFFFFFFF\ng= 42 \nh=0x1g\n");
    const IniFile ini((dir / "n.ini").string());
    EXPECT_EQ(ini.ReadInteger("n", "a", -1), -1) << "\"0x\" alone is not hexadecimal";
    EXPECT_EQ(ini.ReadInteger("n", "b", -1), 31);
    EXPECT_EQ(ini.ReadInteger("n", "c", -1), 12);
    EXPECT_EQ(ini.ReadInteger("n", "d", -1), -1);
    EXPECT_EQ(ini.ReadInteger("n", "e", -1), -1) << "out of range";
    EXPECT_EQ(ini.ReadInteger("n", "f", 0), -1) << "32 bits of hex";
    EXPECT_EQ(ini.ReadInteger("n", "g", -1), 42);
    EXPECT_EQ(ini.ReadInteger("n", "h", -1), -1);
}

TEST(IniFile, ValuesAreCutAt2047Characters)
{
    TempDir dir;
    WriteFile(dir / "l.ini", "[s]\nlong=" + std::string(3000, 'v') + "\n");
    const IniFile ini((dir / "l.ini").string());
    EXPECT_EQ(ini.ReadString("s", "long", ""), std::string(2047, 'v'));
}

TEST(IniFile, WritesChangeOnlyWhatTheyMust)
{
    TempDir dir;
    WriteFile(dir / "a.ini", kHandEdited);
    IniFile ini((dir / "a.ini").string());
    ini.WriteString("album", "title", "Winter");   // in place, keeping the file's key
    ini.WriteString("ALBUM", "interval", "5");     // new key after the section's last entry
    ini.WriteInteger("option", "sj", 1);
    ini.WriteString("port", "old", "8080");        // new section at the end
    ini.UpdateFile();

    EXPECT_EQ(ReadFile(dir / "a.ini"),
              "; Lumarind settings, edited by hand\n"
              "[Album]\n"
              "TITLE=Winter\n"
              "Width='800'\n"
              "heith=  600\n"
              "interval=5\n"
              "\n"
              "; the next section is mine\n"
              "[extra]\n"
              "keep=me\n"
              "[Option]\n"
              "SF=0x1\n"
              "sj=1\n"
              "dy=-7\n"
              "log=2\n"
              "eq=a=b\n"
              "empty=\n"
              "[Option]\n"
              "second=copy\n"
              "[port]\n"
              "old=8080\n");
}

TEST(IniFile, ANewFileUsesCrLfAndIsTheOwnersOnly)
{
    TempDir dir;
    IniFile ini((dir / "new.ini").string());
    EXPECT_EQ(ini.ReadString("a", "b", "none"), "none");
    ini.WriteString("a", "b", "1");
    ini.WriteString("c", "d", "");
    ini.WriteString("a", "e", "2");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(dir / "new.ini"), "[a]\r\nb=1\r\ne=2\r\n[c]\r\nd=\r\n");
    EXPECT_EQ(std::filesystem::status(dir / "new.ini").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(IniFile, ARefusedWriteSaysWhereAndLeavesNoTrace)
{
    TempDir dir;
    const std::string path = (dir / "missing" / "vellisto.ini").string();
    IniFile ini(path);
    ini.WriteString("a", "b", "c");
    try {
        ini.UpdateFile();
        FAIL() << "the write was reported as done";
    } catch (const EIniFileException& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
    }

    // A folder in the file's place: the new file is written, but cannot take
    // the old one's place, and must not be left lying beside it.
    WriteFile(dir / "taken.ini" / "inside", "x");
    IniFile taken((dir / "taken.ini").string());
    taken.WriteString("a", "b", "c");
    EXPECT_THROW(taken.UpdateFile(), EIniFileException);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), 1u) << "left behind: " << testing::PrintToString(names);
}

TEST(IniFile, WritesThroughALinkToItsTarget)
{
    TempDir dir;
    WriteFile(dir / "real.ini", "[a]\nb=1\n");
    std::filesystem::create_symlink(dir / "real.ini", dir / "link.ini");
    IniFile ini((dir / "link.ini").string());
    ini.WriteString("a", "b", "2");
    ini.UpdateFile();
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(ReadFile(dir / "real.ini"), "[a]\nb=2\n");
}

}  // namespace
}  // namespace lumarind
