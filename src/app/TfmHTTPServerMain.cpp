#include "app/TfmHTTPServerMain.h"

#include <malloc.h>
#include <unistd.h>

#include <filesystem>

#include "album/AlbumFiles.h"
#include "app/AppTexts.h"
#include "app/HelpDocument.h"
#include "app/MachineAddress.h"
#include "app/PortField.h"
#include "app/ProgramPaths.h"
#include "app/SettingsStore.h"
#include "base/ELmException.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace texts = app_texts;

TfmHTTPServerMain::TfmHTTPServerMain(UserInterface& ui, std::string settingsFile, AlbumLog::Sink logSink)
    : ui_(ui), settingsFile_(std::move(settingsFile)), log_(std::move(logSink)),
      handler_(server_, log_, snapshot_, mimeTable_), publisher_(fields_.album, *this), sessionLog_(log_)
{
    // Request bodies of up to 16 MiB come and go; their memory must go back
    // to the system with them.
    ::mallopt(M_MMAP_THRESHOLD, kSeparateBlockBytes);
    server_.AutoStartSession = true;
    server_.SessionTimeOut = kSessionTimeOut;
    // Enough for any browser and any load the album sees, few enough that a
    // flood of connections cannot exhaust the process.
    server_.MaxConnections = kMaxConnections;
    // Speed only: a longer queue of connections waiting to be accepted (15 lost
    // connections under bursts, which clients then retry a second later), and
    // threads reused between connections rather than started for each.
    server_.ListenQueue = kListenQueue;
    server_.SetThreadMgr(&threadPool_);
    // Speed only: a connection thread that wakes lets the running one finish
    // its turn, so under load each thread finds the next connection waiting
    // instead of sleeping in accept after every one.
    threadPool_.NewThreadPriority = TLmThreadPriority::Batch;
    server_.OnCommandGet = [this](TLmPeerThread& thread, TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response) {
        handler_.HTTPServerCommandGet(thread, request, response);
    };
    server_.OnCheckRequest = [this](TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                                    TLmHTTPResponseInfo& response) {
        return handler_.HTTPServerCheckRequest(thread, request, response);
    };
    server_.OnCommandOther = [this](TLmPeerThread&, const std::string& command, const std::string&,
                                    const std::string&) { log_.AddLogLine(std::string(texts::kCommandOther) + command); };
    server_.OnConnect = [this](TLmPeerThread&) { log_.AddLogLine(texts::kUserLoggedIn); };
    server_.OnDisconnect = [this](TLmPeerThread&) { log_.AddLogLine(texts::kUserLoggedOut); };
    server_.OnListenStatus = [this](std::string_view text) { log_.AddLogLine(text); };
    server_.OnSessionStart = [this](TLmHTTPSession& session) { sessionLog_.HTTPServerSessionStart(session); };
    server_.OnSessionEnd = [this](TLmHTTPSession& session) { sessionLog_.HTTPServerSessionEnd(session); };
    showSwitchState();
}

TfmHTTPServerMain::~TfmHTTPServerMain()
{
    // Connection threads use the handler, the log and the settings: they must
    // have ended before any of those goes.
    server_.Shutdown();
}

void TfmHTTPServerMain::Handle(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        ui_.showError(ErrorReportText(error.what()));
    }
}

void TfmHTTPServerMain::TrayIcon1Startup()
{
    LoadSettings();
    startMinimized_ = fields_.tray;
}

bool TfmHTTPServerMain::FormCreate(AutostartEntry autostart, const std::string& programFolder,
                                   const std::string& lockFile)
{
    instance_.emplace(lockFile);
    autostart_.emplace(std::move(autostart));
    if (!portScripts_)
        portScripts_ = std::make_unique<PortScripts>(programFolder, settingsFile_);
    // A present entry ticks the box, and ticking writes it again with this
    // program's path: a moved program corrects its own entry.
    if (autostart_->Read())
        Handle([this] { CheckBox15Click(true); });
    FillEmptyRoot(programFolder);
    showSwitchState();
    return instance_->First();
}

void TfmHTTPServerMain::FormShow()
{
    if (fields_.active && !state_.cbActive) {
        state_.startStopDown = true;
        aaaa1Click();
    }
}

void TfmHTTPServerMain::Timer2Timer()
{
    if (const auto addresses = MachineIPv4Addresses())
        for (const std::string& address : *addresses)
            albumAddress_ = address + ":" + fields_.port;  // the last one wins
    statusLine_ = state_.cbActive ? std::string(texts::kRunAt) + albumAddress_ : std::string(texts::kStopped);
    // Hands freed memory back to the system, which keeps the idle program small.
    ::malloc_trim(0);
}

void TfmHTTPServerMain::CheckBox15Click(bool ticked)
{
    runAtStartup_ = ticked;
    if (!autostart_)
        return;
    try {
        autostart_->Write(ticked);
    } catch (const EAutostartException&) {
        // A refused change leaves the box showing what the next login will do.
        runAtStartup_ = autostart_->Read();
        throw;
    }
}

void TfmHTTPServerMain::LTimeActiveClick()
{
    if (state_.cbActive)
        ui_.openDocument("http://" + albumAddress_);
}

void TfmHTTPServerMain::CopyURL1Click()
{
    ui_.copyToClipboard("http://" + albumAddress_);
}

void TfmHTTPServerMain::Help1Click()
{
    if (const std::string help = HelpDocument(ProgramFolder()); !help.empty())
        ui_.openDocument(help);
}

void TfmHTTPServerMain::OpenWebSite(const std::string& address)
{
    ui_.openDocument(address);
}

void TfmHTTPServerMain::suitemplbSessionListDblClick(const std::string& selectedLine)
{
    if (!selectedLine.empty())
        server_.CloseSession(selectedLine);
}

void TfmHTTPServerMain::FieldsChanged()
{
    snapshot_.Publish(fields_.album);
}

void TfmHTTPServerMain::LoadSettings()
{
    lumarind::LoadSettings(fields_, settingsFile_);
    // Setting the port field runs its change rule: only its digits stay.
    fields_.port = PortDigitsOnly(fields_.port);
    FieldsChanged();
}

void TfmHTTPServerMain::FillEmptyRoot(const std::string& programFolder)
{
    if (!fields_.album.root.empty())
        return;
    const std::string folder = DefaultRootFolder(programFolder);
    if (folder.empty())
        return;  // no folder is safe to serve: switching on says the root is missing
    fields_.album.root = folder == "/" ? folder : folder + "/";
    FieldsChanged();
}

void TfmHTTPServerMain::Timer1Timer()
{
    if (!timer1Enabled_)
        return;
    timer1Enabled_ = false;
    publisher_.PublishAlbum();
}

void TfmHTTPServerMain::SetActiveBox(bool ticked)
{
    if (state_.cbActive == ticked)
        return;
    state_.cbActive = ticked;
    acActivateExecute();  // a change of the box, from the user or the program, runs the switch
}

void TfmHTTPServerMain::aaaa1Click()
{
    SetActiveBox(!state_.cbActive);
}

void TfmHTTPServerMain::acActivateExecute()
{
    if (!state_.cbActive && !server_.Active())
        return;  // the program's own unticking after a failed start
    state_.activated = !state_.activated;
    sessionLog_.Clear();
    if (!server_.Active()) {
        server_.Bindings().Clear();
        // A port out of range is refused when switching on, before it is used.
        server_.Bindings().Add().Port = PortNumber(fields_.port).value_or(kDefaultPort);
    }
    if (state_.activated) {
        switchOn();
    } else {
        server_.SetActive(false);  // a time-out leaves the switch here, reported by the caller
        log_.AddLogLine(texts::kStopListening);
    }
    showSwitchState();
    UpdatePortScripts();
}

void TfmHTTPServerMain::UpdatePortScripts()
{
    if (portScripts_)
        portScripts_->UpdatePortScripts(fields_.port);
}

void TfmHTTPServerMain::switchOn()
{
    const std::string& root = fields_.album.root;
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) {
        refuseSwitchOn(Format(texts::kRootNotFound, {root}));
        return;
    }
    if (!PortNumber(fields_.port)) {
        refuseSwitchOn(Format(texts::kPortOutOfRange, {fields_.port, kHighestPort}));
        return;
    }
    try {
        log_.LogEnabled = fields_.album.log;
        server_.SetSessionState(fields_.album.manageSessions);
        FieldsChanged();
        server_.SetActive(true);
        const TLmSocketHandle& binding = server_.Bindings()[0];
        log_.AddLogLine(texts::kListening, {binding.IP, binding.Port});
    } catch (const std::exception& exception) {
        state_.activated = false;
        SetActiveBox(false);
        if (const auto privileged = PrivilegedPortText(exception, server_.Bindings()[0].Port)) {
            // Not left to the log: a user who starts the program for the first
            // time needs to be told, in a message, which port to choose.
            log_.AddLogLine(*privileged);
            ui_.showError(ErrorReportText(*privileged));
            return;
        }
        log_.AddLogLine(texts::kActivateException, {ExceptionClassName(exception), exception.what()});
        ui_.reportFailure(exception.what());
    }
}

void TfmHTTPServerMain::refuseSwitchOn(const std::string& reason)
{
    log_.AddLogLine(reason);
    ui_.reportFailure(reason);
    state_.activated = false;
    SetActiveBox(false);
}

void TfmHTTPServerMain::showSwitchState()
{
    state_.controlsEnabled = !state_.activated;
    const bool active = server_.Active();
    state_.startStopCaption = active ? texts::kInactiveCaption : texts::kActiveCaption;
    state_.startStopDown = active;
    state_.trayHint = active ? texts::kTrayHintActive : texts::kTrayHintInactive;
    state_.activeItemChecked = active;
    state_.browseEnabled = active;
}

void TfmHTTPServerMain::FormCloseQuery()
{
    if (state_.cbActive)
        acActivateExecute();
    RemoveAlbumFiles(fields_.album.root);
    // The firewall scripts go too: from the root folder, and from the
    // program's folder where the firewall step wrote them, so that nothing of
    // the run is left behind.
    for (const std::string_view script : {texts::kPortMappingScript, texts::kOpenPortScript}) {
        ::unlink(TargetFile(fields_.album.root, script).c_str());
        if (portScripts_)
            ::unlink(TargetFile(portScripts_->ProgramFolder(), script).c_str());
    }
}

void TfmHTTPServerMain::FormDestroy()
{
    if (portScripts_)
        portScripts_->DeleteFinishedScripts(true);
    SaveSettings();
}

void TfmHTTPServerMain::SaveSettings()
{
    lumarind::SaveSettings(fields_, settingsFile_);
}

std::optional<RootFolderChoice> TfmHTTPServerMain::chooseRootFolder(const std::string& startFolder)
{
    return ui_.chooseRootFolder(startFolder);
}

}  // namespace lumarind
