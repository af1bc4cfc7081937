/*
 * Checks AutostartEntry, which keeps a desktop entry named vellisto.desktop in a machine-wide
 * autostart folder and, where one is given, in a user's. Write(true) ticks the box with an entry
 * whose Exec is the program, Write(false) unticks it, and Read answers whether the next login
 * would start the program, with the user's entry standing in for the machine's. Where the machine
 * folder cannot be changed, the user's folder carries the entry, or a hidden one that cancels the
 * machine's. ExecValue's quoting and the folders ForThisProgram takes from the environment are
 * checked too.
 */
#include "app/AutostartEntry.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <pwd.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "TempDir.h"
#include "app/IniFile.h"

namespace lumarind {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

constexpr const char* kProgram = "/opt/lumarind/lumarind";

std::string execOf(const fs::path& file)
{
    return IniFile(file.string()).ReadString("Desktop Entry", "Exec", "");
}

// Only the exact value "true" counts as hidden.
bool hidden(const fs::path& file)
{
    return IniFile(file.string()).ReadString("Desktop Entry", "Hidden", "") == "true";
}

TEST(AutostartEntry, TickWritesTheProgramAndUntickRemovesIt)
{
    TempDir dir;
    // Constructing the entry alone makes the autostart folder, as the next check shows.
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
    // Ticking writes over an existing entry, so the entry follows the program's current path.
    EXPECT_EQ(IniFile(entry.file()).ReadString("Desktop Entry", "Exec", ""), "/usr/bin/lumarind");

    entry.Write(false);
    EXPECT_FALSE(entry.Read());
    EXPECT_FALSE(std::filesystem::exists(entry.file()));
    // Removing an entry that is already gone must not throw.
    EXPECT_NO_THROW(entry.Write(false)) << "unticking twice is silent";
}

TEST(AutostartEntry, AnEntryWithoutCommandIsUnticked)
{
    TempDir dir;
    WriteFile(dir / "autostart" / "vellisto.desktop", "[Desktop Entry]\nExec=\n");
    // An entry that exists but has an empty Exec reads as unticked.
    EXPECT_FALSE(AutostartEntry((dir / "autostart").string(), "/p").Read());
}

TEST(AutostartEntry, ARefusedFolderReadsAsAbsentAndTickingFails)
{
    TempDir dir;
    WriteFile(dir / "not-a-folder", "x");  // the config folder is a file: nothing can go under it
    const AutostartEntry entry((dir / "not-a-folder" / "autostart").string(), "/p");
    EXPECT_FALSE(entry.Read());
    try {
        // Ticking must throw EAutostartException with this message, while unticking where nothing
        // can exist stays silent.
        entry.Write(true);
        FAIL() << "ticking was reported as stored";
    } catch (const EAutostartException& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'Vellisto'");
    }
    EXPECT_NO_THROW(entry.Write(false)) << "unticking fails silently";
}

TEST(AutostartEntry, ExecValueQuotesWhatTheFormatReserves)
{
    // A plain path stays as it is, a space wraps the value in quotes, and '%' is doubled. Inside
    // quotes, '$' and '"' get a backslash that is itself doubled, so each appears after two
    // backslashes.
    EXPECT_EQ(AutostartEntry::ExecValue("/usr/bin/lumarind"), "/usr/bin/lumarind");
    EXPECT_EQ(AutostartEntry::ExecValue("/opt/My Apps/lumarind"), "\"/opt/My Apps/lumarind\"");
    EXPECT_EQ(AutostartEntry::ExecValue("/opt/100%/lumarind"), "/opt/100%%/lumarind");
    EXPECT_EQ(AutostartEntry::ExecValue("/opt/a$b/\"x\""), "\"/opt/a\\\\$b/\\\\\"x\\\\\"\"");
}

// A machine folder under a regular file cannot be made or written, not even
// by root: the user's own folder takes the entry.
TEST(AutostartEntry, WhereTheMachineFolderIsRefusedTheUsersFolderHoldsTheEntry)
{
    TempDir dir;
    WriteFile(dir / "not-a-folder", "x");
    const fs::path machine = dir / "not-a-folder" / "autostart";
    const fs::path user = dir / "config" / "autostart";
    const AutostartEntry entry(machine.string(), kProgram, user.string());
    EXPECT_EQ(entry.userFile(), (user / "vellisto.desktop").string());
    EXPECT_FALSE(entry.Read());

    entry.Write(true);
    EXPECT_EQ(execOf(user / "vellisto.desktop"), kProgram);
    EXPECT_FALSE(hidden(user / "vellisto.desktop"));
    // A new object reading the files stands for a restart, since the ticked state lives only on
    // disk.
    EXPECT_TRUE(AutostartEntry(machine.string(), kProgram, user.string()).Read()) << "ticked after a restart";

    entry.Write(false);
    EXPECT_FALSE(fs::exists(user / "vellisto.desktop"));
    EXPECT_FALSE(AutostartEntry(machine.string(), kProgram, user.string()).Read()) << "unticked after a restart";

    // Neither place can take it: ticking says so.
    const AutostartEntry nowhere(machine.string(), kProgram, (dir / "not-a-folder" / "user").string());
    EXPECT_THROW(nowhere.Write(true), EAutostartException);
    EXPECT_FALSE(nowhere.Read());
}

// What the desktop will do at login: the user's entry stands in for the
// machine's of the same name.
TEST(AutostartEntry, ReadTellsWhatTheNextLoginWillDo)
{
    const std::string starts = "[Desktop Entry]\nExec=/opt/lumarind/lumarind\n";
    // A user entry wins over the machine's, whether it starts the program, is hidden or has no
    // command. A hidden machine entry starts nothing, and only Hidden=true hides.
    const struct {
        const char* what;
        std::optional<std::string> machine, user;
        bool ticked;
    } cases[] = {
        {"the machine's entry", starts, std::nullopt, true},
        {"the user's entry", std::nullopt, starts, true},
        {"a user's hidden entry over the machine's", starts, starts + "Hidden=true\n", false},
        {"a user's entry without command over the machine's", starts, "[Desktop Entry]\nExec=\n", false},
        {"a hidden machine entry", starts + "Hidden=true\n", std::nullopt, false},
        {"a hidden=false user entry", std::nullopt, starts + "Hidden=false\n", true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.machine)
            WriteFile(dir / "machine" / "vellisto.desktop", *c.machine);
        if (c.user)
            WriteFile(dir / "user" / "vellisto.desktop", *c.user);
        EXPECT_EQ(AutostartEntry((dir / "machine").string(), kProgram, (dir / "user").string()).Read(), c.ticked)
            << c.what;
    }
}

// While the machine's folder may be changed, its entry is the only one: a
// user's entry would override it.
TEST(AutostartEntry, AWritableMachineFolderTakesTheEntryAndTheUsersGoes)
{
    TempDir dir;
    const fs::path machine = dir / "machine" / "vellisto.desktop";
    const fs::path user = dir / "user" / "vellisto.desktop";
    const AutostartEntry entry((dir / "machine").string(), kProgram, (dir / "user").string());
    // A stale hidden user entry would override the machine's, so ticking must delete it.
    WriteFile(user, "[Desktop Entry]\nExec=x\nHidden=true\n");
    entry.Write(true);
    EXPECT_EQ(execOf(machine), kProgram);
    EXPECT_FALSE(fs::exists(user));

    // Unticking removes both entries, even a user entry that names another program.
    WriteFile(user, "[Desktop Entry]\nExec=/old/lumarind\n");
    entry.Write(false);
    EXPECT_FALSE(fs::exists(machine));
    EXPECT_FALSE(fs::exists(user));
    EXPECT_FALSE(entry.Read());
}

// Runs `body` as a user who may not change what root owns, and returns what
// it found wrong: in a child process as nobody when the test runs as root.
std::string asUnprivileged(const std::function<std::string()>& body)
{
    // Without root, the permissions the test sets already bind this process, so body runs here.
    if (::geteuid() != 0)
        return body();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // The supplementary groups and the group are dropped before the user id, since once the
        // uid is dropped the process can no longer change them.
        const std::string found = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0
                                      ? body()
                                      : "could not become nobody";
        // An empty result writes nothing, which the parent reads as success.
        const ssize_t ignored = ::write(pipeFds[1], found.data(), found.size());
        static_cast<void>(ignored);
        ::_exit(0);  // no destructors: the folders belong to the parent
    }
    ::close(pipeFds[1]);
    std::string found;
    char buffer[512];
    // Reads until end of file, which comes once the child exits, because the parent closed its own
    // write end first.
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        found.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Any abnormal exit counts as failure instead of as an empty, passing result.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? found : "the child failed";
}

// A machine entry the user cannot delete: unticking hides it for this user
// with an entry of their own, so the box never claims unticked while the
// machine's entry would still start the program.
TEST(AutostartEntry, AMachineEntryTheUserCannotChangeIsHiddenForThemAndShownAgain)
{
    TempDir dir;
    const fs::path machine = dir / "machine";
    const fs::path user = dir / "home" / "autostart";
    WriteFile(machine / "vellisto.desktop", "[Desktop Entry]\nExec=/opt/lumarind/lumarind\n");
    fs::create_directories(dir / "home");
    constexpr fs::perms readable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    // Only the owner may write the temp root, and no one may write the machine folder, so the
    // unprivileged user can neither change nor delete the machine's entry.
    fs::permissions(dir.path(), readable | fs::perms::owner_write);
    fs::permissions(machine, readable);
    if (::geteuid() == 0) {
        // The child runs as nobody, so home is handed to that account, letting it create the
        // user's autostart folder.
        ASSERT_EQ(::chown((dir / "home").c_str(), 65534, 65534), 0);
    }

    const std::string found = asUnprivileged([&]() -> std::string {
        try {
            const AutostartEntry entry(machine.string(), kProgram, user.string());
            const fs::path mine = user / "vellisto.desktop";
            // If the machine folder were writable the case would not arise, and the message makes
            // the test fail instead of passing without checking anything.
            if (::access(machine.c_str(), W_OK) == 0)
                return "the machine's folder is writable: nothing to see";
            if (!entry.Read())
                return "the machine's entry does not tick the box";
            // The machine entry already starts the program, so ticking must add nothing.
            entry.Write(true);
            if (fs::exists(mine))
                return "ticking wrote a user entry the machine's already makes needless";
            // Unticking leaves the machine's file in place and writes a hidden entry for this
            // user.
            entry.Write(false);
            if (!fs::exists(mine) || !hidden(mine) || !fs::exists(machine / "vellisto.desktop"))
                return "unticking did not hide the machine's entry with one of the user's";
            if (AutostartEntry(machine.string(), kProgram, user.string()).Read())
                return "ticked after a restart, though unticked";
            // Ticking again must remove the hiding entry rather than write a new one.
            entry.Write(true);
            if (fs::exists(mine) || !entry.Read())
                return "ticking again did not show the machine's entry again";

            // A program moved elsewhere starts from its new place for this user.
            const AutostartEntry moved(machine.string(), "/home/u/lumarind", user.string());
            // For another program path the machine's entry is not enough, so the user gets a
            // visible entry of their own, and unticking hides it again.
            moved.Write(true);
            if (execOf(mine) != "/home/u/lumarind" || hidden(mine) || !moved.Read())
                return "the moved program's entry is not the user's";
            moved.Write(false);
            if (!hidden(mine) || moved.Read())
                return "unticking the moved program left the machine's entry in force";
        } catch (const std::exception& error) {
            return std::string("refused: ") + error.what();
        }
        return {};
    });
    // Gives back write access so that TempDir can remove the folder.
    fs::permissions(machine, fs::perms::owner_all);
    EXPECT_EQ(found, "");
}

fs::path accountHome()
{
    const passwd* account = ::getpwuid(::getuid());
    // Yields an empty path when the account or its home folder is unknown.
    return account && account->pw_dir ? account->pw_dir : "";
}

// Where the program looks, from the environment of the session.
TEST(AutostartEntry, ForThisProgramFindsTheFoldersOfTheSession)
{
    const char* names[] = {"XDG_CONFIG_DIRS", "XDG_CONFIG_HOME", "HOME"};
    // The three variables are saved here and restored after the cases, so later tests see the
    // environment unchanged.
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names)
        saved.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);

    // The machine folder comes from the first entry of XDG_CONFIG_DIRS, or /etc/xdg when that is
    // unset or empty. XDG_CONFIG_HOME counts only when it is absolute; otherwise $HOME/.config is
    // used.
    const struct {
        const char* dirs;
        const char* configHome;
        const char* home;
        std::string machine, user;
    } cases[] = {
        {nullptr, nullptr, "/home/u", "/etc/xdg/autostart/vellisto.desktop",
         "/home/u/.config/autostart/vellisto.desktop"},
        {"/a:/b", "/cfg", "/home/u", "/a/autostart/vellisto.desktop", "/cfg/autostart/vellisto.desktop"},
        {"", "relative", "/home/u", "/etc/xdg/autostart/vellisto.desktop",
         "/home/u/.config/autostart/vellisto.desktop"},
        // Without $HOME the account's home folder stands in.
        {nullptr, nullptr, nullptr, "/etc/xdg/autostart/vellisto.desktop",
         (accountHome() / ".config/autostart/vellisto.desktop").string()},
    };
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < std::size(names); ++i) {
            const char* value = i == 0 ? c.dirs : i == 1 ? c.configHome : c.home;
            // A null value unsets the variable.
            value ? ::setenv(names[i], value, 1) : ::unsetenv(names[i]);
        }
        const AutostartEntry entry = AutostartEntry::ForThisProgram();
        EXPECT_EQ(entry.file(), c.machine);
        EXPECT_EQ(entry.userFile(), c.user);
    }
    for (std::size_t i = 0; i < std::size(names); ++i)
        saved[i] ? ::setenv(names[i], saved[i]->c_str(), 1) : ::unsetenv(names[i]);
}

}  // namespace
}  // namespace lumarind
