#include "app/HeadlessProgram.h"

#include <signal.h>

#include <iostream>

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

// The log goes to standard output, a line at a time, and is kept nowhere. A
// line holds text from requests: control characters are shown escaped, so
// that no request can forge lines of its own.
void printLogLine(const std::string& line)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(line.size());
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 15];
        } else {
            shown += c;
        }
    }
    std::cout << shown << std::endl;
}

}  // namespace

int RunHeadless(const ProgramOptions& options)
{
    // Only one copy runs: a second one ends at once, without a message.
    const SingleInstance instance;
    if (!instance.First())
        return 0;
    const sigset_t stopSignals = BlockStopSignals();
    ConsoleInterface console;
    TfmHTTPServerMain main(console, SettingsFile(), printLogLine);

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
        console.showError(ErrorReportText("The album server could not be started"));
        status = 1;
    }

    try {
        main.FormCloseQuery();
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
