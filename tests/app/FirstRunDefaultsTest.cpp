// What a user gets without having chosen anything: the port explained when
// only the administrator may use it, the folder an album without a root is
// served from, and the lock that keeps one copy per settings file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "TempDir.h"
#include "app/PortField.h"
#include "app/ProgramPaths.h"
#include "app/SingleInstance.h"
#include "tcp/TcpExceptions.h"

namespace lumarind {
namespace {

using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

TEST(PrivilegedPort, OnlyARefusedPortBelow1024IsExplained)
{
    const ELmSocketError accessDenied(10013, "Socket Error # 10013\nAccess denied.");
    const ELmSocketError addressInUse(10048, "Socket Error # 10048\nAddress already in use.");
    const ELmCouldNotBindSocket couldNotBind;
    const struct {
        const std::exception& error;
        int port;
        bool explained;
    } cases[] = {
        {accessDenied, 80, true},    {accessDenied, 1023, true},  {accessDenied, 1024, false},
        {accessDenied, 0, false},    {addressInUse, 80, false},   {couldNotBind, 80, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrivilegedPortText(c.error, c.port).has_value(), c.explained) << c.error.what() << " " << c.port;

    EXPECT_EQ(PrivilegedPortText(accessDenied, 443),
              "Port 443 cannot be used: on this system, ports below 1024 need the administrator's rights. "
              "Choose a port from 1024 up, such as 8080.");
}

// A user's home with its own configuration folder.
class PicturesFolder : public testing::Test {
protected:
    PicturesFolder() { fs::create_directories(home); }

    void userDirs(const std::string& text) { WriteFile(home / ".config" / "user-dirs.dirs", text); }
    std::string chosen(const fs::path& programFolder = "/opt/lumarind/bin") const
    {
        return PicturesFolderFor({home.string(), (home / ".config").string()}, programFolder.string());
    }

    TempDir dir;
    fs::path home = dir / "home";
};

TEST_F(PicturesFolder, TheDesktopsPicturesFolderComesFirst)
{
    fs::create_directories(home / "Pictures");
    fs::create_directories(home / "Bilder");
    fs::create_directories(dir / "photos");
    const struct {
        std::string userDirs;
        fs::path expected;
    } cases[] = {
        {"# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home / "Bilder"},
        {"XDG_PICTURES_DIR=\"" + (dir / "photos").string() + "/\"\n", dir / "photos"},
        {"XDG_MUSIC_DIR=\"$HOME/Bilder\"\n  XDG_PICTURES_DIR = \"$HOME/Bilder\"  \n", home / "Bilder"},
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home / "Bilder"},
        {"#XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/Missing\"\n", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"$HOMEBilder\"\n", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"Bilder\"\n", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", home},
    };
    for (const auto& c : cases) {
        userDirs(c.userDirs);
        EXPECT_EQ(chosen(), c.expected.string()) << c.userDirs;
    }
}

TEST_F(PicturesFolder, WithoutPicturesTheHomeFolder)
{
    EXPECT_EQ(chosen(), home.string());
    fs::create_directories(home / "Pictures");
    EXPECT_EQ(chosen(), (home / "Pictures").string());
}

TEST_F(PicturesFolder, NeverAFolderThatHoldsTheProgram)
{
    fs::create_directories(home / "Bilder" / "bin");
    fs::create_directories(home / "Pictures");
    userDirs("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(chosen(home / "Bilder"), (home / "Pictures").string());
    EXPECT_EQ(chosen(home / "Bilder" / "bin"), (home / "Pictures").string()) << "further down counts too";
    EXPECT_EQ(chosen(home), (home / "Bilder").string()) << "a folder below the program's holds no program";
    userDirs("");
    EXPECT_EQ(chosen(home / "Pictures"), "") << "the home folder holds it too: nothing is safe to serve";
}

TEST_F(PicturesFolder, AWritableProgramFolderIsAPortableCopysAlbum)
{
    EXPECT_EQ(DefaultRootFolder(dir.str()), dir.str());
}

TEST(SingleInstance, OneLockPerSettingsFile)
{
    TempDir dir;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> runtime = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", dir.str().c_str(), 1);
    const std::string first = SingleInstance::LockFileFor("/albums/one/vellisto.ini");
    const std::string second = SingleInstance::LockFileFor("/albums/two/vellisto.ini");
    const std::string sameFile = SingleInstance::LockFileFor("/albums/one/../one/vellisto.ini");
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string shared = SingleInstance::LockFileFor("/albums/one/vellisto.ini");
    if (runtime)
        ::setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);

    EXPECT_EQ(fs::path(first).parent_path(), dir.path());
    EXPECT_NE(first, second);
    EXPECT_EQ(sameFile, first) << "one file, one lock";
    EXPECT_TRUE(shared.starts_with("/tmp/Lumarind-" + std::to_string(::getuid()) + "-")) << shared;

    const SingleInstance one(first);
    const SingleInstance two(second);
    EXPECT_TRUE(one.First());
    EXPECT_TRUE(two.First()) << "another settings file runs beside it";
    EXPECT_FALSE(SingleInstance(first).First()) << "the same settings file does not";
}

}  // namespace
}  // namespace lumarind
