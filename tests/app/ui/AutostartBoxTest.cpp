// "Run at desktop startup" in the window, for a user who may not write the
// machine's autostart folder.
#include <gtest/gtest.h>

#include <QCheckBox>

#include <filesystem>
#include <memory>

#include "NullUserInterface.h"
#include "TempDir.h"
#include "app/ui/LogPump.h"
#include "app/ui/MainWindow.h"

namespace lumarind {
namespace {

using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// Keeps each error the program shows, so a test can check which messages, if any, came up.
class RecordingUi : public test::NullUserInterface {
public:
    void showError(std::string_view message) override { errors.emplace_back(message); }
    std::vector<std::string> errors;
};

// One run of the program with its window, started in the program's order.
struct ProgramRun {
    // Members are declared pump, ui, service, window, so the pump and the ui exist before the
    // service that takes them, and the service exists before the window.
    ProgramRun(const TempDir& dir, AutostartEntry autostart)
        : service(ui, (dir / "vellisto.ini").string(), [this](std::string_view line) { pump.add(line); })
    {
        // The steps follow the program's order: settings are loaded, the desktop run is prepared
        // with the autostart entry, a root is set and announced, and only then is the window built
        // and started.
        service.LoadSettings();
        service.PrepareDesktopRun(std::move(autostart), dir.str(), (dir / "lock").string());
        service.settings().album.root = (dir / "album").string();
        service.SettingsEdited();
        window = std::make_unique<MainWindow>(service, pump);
        window->start(false);
    }
    // The destructor body runs before the members go, so the HTTP server stops while the window
    // and service still exist.
    ~ProgramRun() { service.HTTPServer().Shutdown(); }

    QCheckBox* box() const { return window->findChild<QCheckBox*>("runAtStartupBox"); }

    LogPump pump;
    RecordingUi ui;
    AlbumService service;
    std::unique_ptr<MainWindow> window;
};

class AutostartBox : public testing::Test {
protected:
    AutostartBox()
    {
        fs::create_directory(dir / "album");
        WriteFile(dir / "not-a-folder", "x");  // nothing can be made under it, not even by root
    }

    AutostartEntry entry(const fs::path& userFolder) const
    {
        // Its first path lies under a plain file and can never be made, so only the user folder
        // passed in decides whether a tick can be written.
        return AutostartEntry((dir / "not-a-folder" / "autostart").string(), "/opt/lumarind/lumarind",
                              userFolder.string());
    }

    TempDir dir;
    // The entry a tick must create when the user folder is config/autostart under the temporary
    // folder.
    fs::path userEntry = dir / "config" / "autostart" / "vellisto.desktop";
};

TEST_F(AutostartBox, TickingAndUntickingLastOverARestart)
{
    {
        ProgramRun run(dir, entry(dir / "config" / "autostart"));
        ASSERT_NE(run.box(), nullptr);
        EXPECT_EQ(run.box()->text(), "Run at desktop startup");
        EXPECT_FALSE(run.box()->isChecked());
        run.box()->click();
        EXPECT_TRUE(run.box()->isChecked());
        EXPECT_TRUE(fs::exists(userEntry));
        EXPECT_EQ(run.ui.errors, std::vector<std::string>{});
    }
    {
        ProgramRun run(dir, entry(dir / "config" / "autostart"));
        EXPECT_TRUE(run.box()->isChecked()) << "ticked after a restart";
        run.box()->click();
        EXPECT_FALSE(run.box()->isChecked());
        EXPECT_FALSE(fs::exists(userEntry));
        EXPECT_EQ(run.ui.errors, std::vector<std::string>{});
    }
    // A third run, ended by the test's own scope, checks that the untick was stored.
    ProgramRun run(dir, entry(dir / "config" / "autostart"));
    EXPECT_FALSE(run.box()->isChecked()) << "unticked after a restart";
}

TEST_F(AutostartBox, ARefusedTickIsSaidAndTheBoxShowsWhatTheNextLoginWillDo)
{
    // The user folder also lies under the plain file, so the tick fails: the error is shown, the
    // box falls back to unticked and RunAtStartup stays false.
    ProgramRun run(dir, entry(dir / "not-a-folder" / "user"));
    run.box()->click();
    EXPECT_EQ(run.ui.errors, std::vector<std::string>{"Failed to set data for 'Vellisto'"});
    EXPECT_FALSE(run.box()->isChecked());
    EXPECT_FALSE(run.service.RunAtStartup());
}

}  // namespace
}  // namespace lumarind
