#include "app/ui/WindowedProgram.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include "app/AlbumService.h"
#include "app/ProgramPaths.h"
#include "app/StopSignals.h"
#include "app/ui/AppIcon.h"
#include "app/ui/LogPump.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtUserInterface.h"
#include "app/ui/UiTexts.h"
#include "base/UniqueFd.h"

namespace lumarind {

namespace {

// SIGINT, SIGTERM and SIGHUP arrive as readable data on a descriptor, so the window
// thread closes the window through the usual sequence.
UniqueFd stopSignalDescriptor()
{
    const sigset_t stopSet = BlockStopSignals();
    return UniqueFd(::signalfd(-1, &stopSet, SFD_CLOEXEC | SFD_NONBLOCK));
}

}  // namespace

int RunWindowed(int argc, char** argv)
{
    const UniqueFd stopSignals = stopSignalDescriptor();
    QApplication application(argc, argv);
    QApplication::setApplicationName(ui_texts::kCaption);
    QApplication::setWindowIcon(AppIcon());
    QApplication::setQuitOnLastWindowClosed(false);

    LogPump logPump;
    QtUserInterface ui;
    AlbumService service(ui, SettingsFile(), [&logPump](std::string_view line) { logPump.add(line); });
    service.LoadSettings();
    MainWindow window(service, logPump);
    ui.setWindow(&window);
    const std::string lockFile = SingleInstance::LockFileFor(service.settingsFile());
    if (!service.PrepareDesktopRun(AutostartEntry::ForThisProgram(), ProgramFolder(), lockFile))
        return 0;  // another copy runs with these settings: this one ends at once, without a message
    service.AnnounceOnTheNetwork();

    QSocketNotifier signalNotifier(stopSignals.get(), QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &window, [&] {
        signalfd_siginfo info{};
        while (::read(stopSignals.get(), &info, sizeof info) > 0) {
        }
        window.close();
    });
    // The desktop session ending closes the window the same way.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &window, [&](QSessionManager&) {
        window.close();
    });

    window.start(service.StartHidden());
    const int status = QApplication::exec();
    window.close();  // the closing sequence, if the loop ended some other way
    service.RunReportingErrors([&] { service.Finish(); });
    return status;
}

}  // namespace lumarind
