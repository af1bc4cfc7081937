#include "app/HeadlessProgram.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "app/AlbumService.h"
#include "app/AppTexts.h"
#include "app/ConsoleLog.h"
#include "app/PortField.h"
#include "app/ShellOpen.h"
#include "app/SingleInstance.h"
#include "app/StandardStreams.h"
#include "app/StopSignals.h"
#include "app/ProgramPaths.h"
#include "base/TextUtil.h"
#include "qrcode/QrHalfBlocks.h"

namespace lumarind {

namespace texts = app_texts;

namespace {

// One line on standard error, in one write so that lines from two threads
// never mix.
void printError(std::string_view message)
{
    std::string line(texts::kErrorPrefix);
    line += message;
    line += '\n';
    std::cerr << line;
}

// Said once, from the log's writer thread, when standard output refused a line.
void logOutputFailed(int error)
{
    printError(ErrorReportText(Format(texts::kLogOutputFailed, {std::strerror(error)})));
}

// Without a window there is nobody to choose a folder or to read a message box:
// messages go to standard error, after the log lines that led to them, and a
// choice is never made.
class ConsoleInterface : public UserInterface {
public:
    explicit ConsoleInterface(ConsoleLog& log) : log_(log) {}

    std::optional<RootFolderChoice> chooseRootFolder(const std::string&) override { return std::nullopt; }
    void setBusyCursor(bool) override {}
    void showInformation(std::string_view text) override { std::cerr << std::string(text) + '\n'; }
    void showError(std::string_view message) override
    {
        log_.Flush();
        printError(message);
    }
    void reportFailure(std::string_view reason) override { showError(ErrorReportText(reason)); }
    void openDocument(const std::string& target) override { ShellOpen(target); }
    void copyToClipboard(const std::string&) override {}

private:
    ConsoleLog& log_;
};

// The gallery's address and its QR code, for a phone to scan from the
// screen. On a terminal the code comes black on white, whatever the
// terminal's own colours; elsewhere (a file, a pipe) as characters only.
std::string galleryCodeText(const std::string& address, bool terminal)
{
    const char* type = std::getenv("TERM");
    const bool coloured = terminal && !(type && std::string_view(type) == "dumb");
    return Format(texts::kScanToOpen, {address}) + "\n" +
           QrHalfBlocks(QrCode(address), coloured ? QrTerminalColours::BlackOnWhite : QrTerminalColours::None);
}

}  // namespace

int RunHeadless(const ProgramOptions& options)
{
    KeepStandardStreamsOpen();
    const std::string settingsFile = SettingsFile();
    // One copy per settings file: a second one would serve the same album and
    // overwrite the first one's settings, so it ends at once and says why.
    const SingleInstance instance(SingleInstance::LockFileFor(settingsFile));
    if (!instance.First()) {
        printError(ErrorReportText(Format(texts::kAlreadyRunning, {settingsFile})));
        return 1;
    }
    const sigset_t stopSignals = BlockStopSignals();
    IgnoreBrokenPipes();  // standard output may be a pipe whose reader has gone
    // Outlives the server, whose threads write to it.
    ConsoleLog log(STDOUT_FILENO, logOutputFailed);
    ConsoleInterface console(log);
    AlbumService service(console, settingsFile, [&log](std::string_view line) { log.Add(line); });

    service.SetPortScripts(std::make_unique<PortScripts>(ProgramFolder(), settingsFile));
    service.AnnounceOnTheNetwork();
    service.LoadSettings();
    if (options.port)
        service.settings().port = PortSettingOf(*options.port);
    if (options.root)
        service.settings().album.root = *options.root;
    service.SettingsEdited();
    service.FillEmptyRoot(ProgramFolder());
    service.PublishAtStartUp();
    service.SwitchOn();

    int status = 0;
    if (service.State() == ServerState::Serving) {
        // Someone at the terminal may want to open the album on a phone.
        const bool terminal = ::isatty(STDOUT_FILENO) == 1;
        if (options.qr || terminal)
            log.AddText(galleryCodeText(service.GalleryAddress(), terminal));
        int received = 0;
        sigwait(&stopSignals, &received);
    } else {
        console.showError(ErrorReportText(texts::kNotStarted));  // after the reason
        status = 1;
    }

    try {
        service.Close();
        log.Flush();
    } catch (const std::exception& error) {
        console.showError(ErrorReportText(error.what()));
        status = 1;
    }
    try {
        service.Finish();
    } catch (const std::exception& error) {
        console.showError(ErrorReportText(error.what()));
        status = 1;
    }
    return status;
}

}  // namespace lumarind
