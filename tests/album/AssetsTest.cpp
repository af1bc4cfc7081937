#include "assets/Assets.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "base/ELmException.h"

namespace lumarind {
namespace {

TEST(Assets, EveryFileUnderAssetsIsCarriedByNameAndType)
{
    const std::filesystem::path assets = std::filesystem::path(LUMARIND_SOURCE_DIR) / "assets";
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(assets)) {
        if (!entry.is_regular_file())
            continue;
        const std::string type = entry.path().extension().string().substr(1);
        const Asset* asset = FindAsset(entry.path().stem().string(), type);
        ASSERT_NE(asset, nullptr) << entry.path();
        const auto bytes = test::ReadFile(entry.path());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size()), bytes)
            << entry.path();
        ++count;
    }
    EXPECT_GT(count, 0);
}

TEST(Assets, TheMoviesAreTheOnesTheBuildCompiled)
{
    for (const char* name : {"pre", "main"}) {
        const Asset* asset = FindAsset(name, "swf");
        ASSERT_NE(asset, nullptr) << name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size()),
                  test::ReadFile(std::filesystem::path(LUMARIND_MOVIES_DIR) / (std::string(name) + ".swf")))
            << name;
    }
}

TEST(Assets, LookUpIgnoresLetterCaseAndReportsWhatIsMissing)
{
    ASSERT_NE(FindAsset("index", "html"), nullptr);
    EXPECT_EQ(FindAsset("INDEX", "HTML"), FindAsset("index", "html"));
    EXPECT_EQ(FindAsset("index", "js"), nullptr);
    EXPECT_EQ(FindAsset("nosuch", "html"), nullptr);
    try {
        AssetBytes("nosuch", "html");
        FAIL();
    } catch (const ELmException& error) {
        EXPECT_STREQ(error.what(), "Resource nosuch.html not found");
    }
}

}  // namespace
}  // namespace lumarind
