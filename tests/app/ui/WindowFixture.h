#pragma once

// The main window over its album service, as the desktop run sets them up,
// with an empty album folder of the test's own as the root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "TempDir.h"
#include "app/AlbumService.h"
#include "app/AutostartEntry.h"
#include "app/ui/LogPump.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtUserInterface.h"

namespace lumarind::test {

class WindowFixture : public testing::Test {
protected:
    WindowFixture()
    {
        std::filesystem::create_directory(dir / "album");
        service.LoadSettings();
        ui.setWindow(&window);
        service.PrepareDesktopRun(AutostartEntry((dir / "autostart").string(), "/p"), dir.str(), (dir / "lock").string());
        service.settings().album.root = (dir / "album").string();
        service.SettingsEdited();
        window.refresh();
        window.start(false);
    }
    ~WindowFixture() override { service.HTTPServer().Shutdown(); }

    template <typename Widget>
    Widget* find(const char* name)
    {
        auto* widget = window.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    TempDir dir;
    LogPump pump;
    QtUserInterface ui;
    AlbumService service{ui, (dir / "vellisto.ini").string(), [this](std::string_view line) { pump.add(line); }};
    MainWindow window{service, pump};
};

}  // namespace lumarind::test
