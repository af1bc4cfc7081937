#include "app/HeadlessProgram.h"

#include <signal.h>

#include <iostream>

#include "app/ConsoleLog.h"
#include "app/PortField.h"
#include "app/ShellOpen.h"
#include "app/SingleInstance.h"
#include "app/StopSignals.h"
#include "app/ProgramPaths.h"
#include "app/TfmHTTPServerMain.h"

namespace lumarind {

namespace {

// Without a window there is nobody to choose a folder or to read a message box:
// messages go to standard error and a choice is never made.
class ConsoleInterface : public UserInterface {
public:
    std::optional<RootFolderChoice> chooseRootFolder(const std::string&) override { return std::nullopt; }
    void setBusyCursor(bool) override {}
    void showInformation(std::string_view text) override { std::cerr << text << '\n'; }
    void showError(std::string_view message) override { std::cerr << "lumarind: " << message << '\n'; }
    void openDocument(const std::string& target) override { ShellOpen(target); }
    void copyToClipboard(const std::string&) override {}
};

}  // namespace

int RunHeadless(const ProgramOptions& options)
{
    // Only one copy runs: a second one ends at once, without a message.
    const SingleInstance instance;
    if (!instance.First())
        return 0;
    const sigset_t stopSignals = BlockStopSignals();
    ConsoleInterface console;
    ConsoleLog log;  // outlives the server, whose threads write to it
    TfmHTTPServerMain main(console, SettingsFile(), [&log](std::string_view line) { log.Add(line); });

    main.SetPortScripts(std::make_unique<PortScripts>(ProgramFolder(), SettingsFile()));
    main.LoadSettings();
    if (options.port)
        main.fields().port = PortTextAsTyped(*options.port);
    if (options.root)
        main.fields().album.root = *options.root;
    main.FieldsChanged();
    main.FillEmptyRoot(ProgramFolder());
    main.Timer1Timer();
    main.SetActiveBox(true);

    int status = 0;
    if (main.HTTPServer().Active()) {
        int received = 0;
        sigwait(&stopSignals, &received);
    } else {
        log.Flush();  // the reason comes first
        console.showError(ErrorReportText("The album server could not be started"));
        status = 1;
    }

    try {
        main.FormCloseQuery();
        log.Flush();
    } catch (const std::exception& error) {
        console.showError(ErrorReportText(error.what()));
        status = 1;
    }
    try {
        main.FormDestroy();
    } catch (const std::exception& error) {
        console.showError(ErrorReportText(error.what()));
        status = 1;
    }
    return status;
}

}  // namespace lumarind
