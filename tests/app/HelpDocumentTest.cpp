// Which document "Help" opens, for the layouts the program is found in.
#include "app/HelpDocument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "TempDir.h"

namespace lumarind {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

TEST(HelpDocument, AHelpChmBesideTheProgramElseTheShippedPage)
{
    struct Case {
        const char* layout;
        std::vector<const char*> files;  // under the prefix; the program lies in bin/
        const char* expected;            // under the prefix; empty: nothing to open
    };
    const Case cases[] = {
        {"nothing beside the program", {}, ""},
        {"installed", {"share/lumarind/help/index.html"}, "share/lumarind/help/index.html"},
        {"build folder or portable copy", {"bin/help/index.html"}, "bin/help/index.html"},
        {"a help.chm comes first", {"bin/help.chm", "bin/help/index.html", "share/lumarind/help/index.html"},
         "bin/help.chm"},
        {"a folder is no page", {"share/lumarind/help/index.html/x"}, ""},
    };
    for (const Case& c : cases) {
        TempDir prefix;
        fs::create_directory(prefix / "bin");
        for (const char* file : c.files)
            WriteFile(prefix / file, "help");
        const std::string expected = *c.expected ? (prefix / c.expected).string() : "";
        EXPECT_EQ(HelpDocument((prefix / "bin").string()), expected) << c.layout;
    }
}

TEST(HelpDocument, TheBuildFolderHasThePageBesideTheProgram)
{
    const std::string page = HelpDocument(LUMARIND_BUILD_DIR);
    ASSERT_EQ(page, std::string(LUMARIND_BUILD_DIR) + "/help/index.html");
    const std::string text = ReadFile(page);
    EXPECT_NE(text.find("<meta charset=\"utf-8\">"), std::string::npos);
    for (const char* topic : {"Album Manage", "Advanced Settings", "System Options", "--headless"})
        EXPECT_NE(text.find(topic), std::string::npos) << topic;
}

}  // namespace
}  // namespace lumarind
