#include "app/PortScripts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "album/FileIO.h"
#include "app/IniFile.h"

namespace lumarind {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

std::vector<std::string> linesOf(const fs::path& file)
{
    const std::string text = ReadFile(file);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class PortScriptsTest : public testing::Test {
protected:
    PortScripts scripts(const std::string& versionKey)
    {
        return PortScripts(dir.str(), settings.string(), [versionKey] { return versionKey; },
                           [this](const std::string& path) {
                               started.push_back(fs::path(path).filename().string());
                               return [this] { return scriptDone; };
                           });
    }
    std::string old() const { return IniFile(settings.string()).ReadString("port", "old", "(none)"); }

    TempDir dir;
    fs::path settings = dir / "vellisto.ini";
    std::vector<std::string> started;
    bool scriptDone = true;
};

TEST_F(PortScriptsTest, ServicePack2FirstRunRemovesTheOldOpeningAndOpensThePort)
{
    PortScripts step = scripts("5,1,Service Pack 2");
    step.UpdatePortScripts("80");
    EXPECT_EQ(started, (std::vector<std::string>{"remove.vbs", "addp.vbs"}));
    EXPECT_FALSE(fs::exists(dir / "remove.vbs")) << "deleted once its script is done";
    const auto vbs = linesOf(dir / "addp.vbs");
    ASSERT_EQ(vbs.size(), 44u);
    EXPECT_EQ(vbs[26], "port.Port = 80");
    EXPECT_EQ(old(), "80");

    started.clear();
    step.UpdatePortScripts("80");
    EXPECT_EQ(started, std::vector<std::string>{"addp.vbs"}) << "the same port: only the opening again";
}

TEST_F(PortScriptsTest, RemoveVbsStaysUntilItsScriptIsDone)
{
    WriteFile(settings, "[port]\nold=8080\n");
    scriptDone = false;
    PortScripts step = scripts("5,1,Service Pack 2");
    step.UpdatePortScripts("80");
    const auto remove = linesOf(dir / "remove.vbs");
    ASSERT_EQ(remove.size(), 52u);
    EXPECT_EQ(remove[6], "arrRemovePorts(0,0) =8080");
    step.DeleteFinishedScripts(false);
    EXPECT_TRUE(fs::exists(dir / "remove.vbs"));
    scriptDone = true;
    step.DeleteFinishedScripts(false);
    EXPECT_FALSE(fs::exists(dir / "remove.vbs"));
}

TEST_F(PortScriptsTest, ServicePack1MapsTheNewPortAndUnmapsTheOldOnOneLine)
{
    WriteFile(settings, "[port]\nold=80\n");
    PortScripts step = scripts("5,1,Service Pack 1");
    step.UpdatePortScripts("8080");
    EXPECT_EQ(started, std::vector<std::string>{"addp.js"});
    const auto js = linesOf(dir / "addp.js");
    ASSERT_EQ(js.size(), 109u);
    EXPECT_EQ(js[53],
              "AddAsymmetricPortMapping (objShareConf,NAT_PROTOCOL_TCP,8080,8080);"
              "DeletePortMapping (objShareConf,NAT_PROTOCOL_TCP,80,80);");
    EXPECT_EQ(js[52], std::string(32, ' ') + "AddAsymmetricPortMapping (objShareConf,NAT_PROTOCOL_TCP,82,81);");
    EXPECT_EQ(old(), "8080");

    started.clear();
    step.UpdatePortScripts("8080");
    EXPECT_TRUE(started.empty());
    step.UpdatePortScripts("08080");
    EXPECT_EQ(started, std::vector<std::string>{"addp.js"}) << "port texts compare as texts";
    EXPECT_EQ(old(), "08080");
}

TEST_F(PortScriptsTest, OtherSystemsWriteStartAndStoreNothing)
{
    for (const char* key : {"5,1,Service Pack 3", "5,1,", "6,1,", "5,1,service pack 2", ""}) {
        PortScripts step = scripts(key);
        step.UpdatePortScripts("80");
    }
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(fs::exists(settings));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_NE(PortScripts::SystemVersionKey(), "5,1,Service Pack 2") << "this system is no Windows XP";
}

TEST_F(PortScriptsTest, FailuresStopTheStepWithTheirTexts)
{
    const fs::path missing = dir / "missing" / "vellisto.ini";
    PortScripts refused(dir.str(), missing.string(), [] { return std::string("5,1,Service Pack 2"); },
                        [this](const std::string& path) {
                            started.push_back(path);
                            return [] { return true; };
                        });
    try {
        refused.UpdatePortScripts("80");
        FAIL() << "a refused settings write was not reported";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + missing.string());
    }
    EXPECT_TRUE(started.empty()) << "the rest of the step is not done";

    PortScripts nowhere((dir / "gone").string(), settings.string(), [] { return std::string("5,1,Service Pack 1"); },
                        [this](const std::string& path) {
                            started.push_back(path);
                            return [] { return true; };
                        });
    try {
        nowhere.UpdatePortScripts("80");
        FAIL() << "an unwritable script was not reported";
    } catch (const ECreateFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create file \"" + (dir / "gone" / "addp.js").string() + "\". No such file or directory");
    }
    EXPECT_TRUE(started.empty());
}

}  // namespace
}  // namespace lumarind
