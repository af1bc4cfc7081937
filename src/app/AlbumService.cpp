#include "app/AlbumService.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "album/AlbumFiles.h"
#include "album/AlbumTexts.h"
#include "album/FullPath.h"
#include "app/AppTexts.h"
#include "app/HelpDocument.h"
#include "app/MachineAddress.h"
#include "app/PortField.h"
#include "app/ProgramPaths.h"
#include "app/SettingsStore.h"
#include "base/ELmException.h"
#include "base/TextUtil.h"
#include "base/TryFinally.h"
#include "tls/CertificatePair.h"
#include "tls/ETlsError.h"

namespace lumarind {

namespace texts = app_texts;

AlbumService::AlbumService(UserInterface& ui, std::string settingsFile, AlbumLog::Sink logSink)
    : ui_(ui), settingsFile_(std::move(settingsFile)), log_(std::move(logSink)),
      handler_(server_, log_, snapshot_, mimeTable_), publisher_(settings_.album, *this),
      previews_(log_, handler_, AlbumPreviews::CacheDirectoryFor(settingsFile_)), sessionLog_(log_)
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
}

AlbumService::~AlbumService()
{
    // Connection threads use the handler, the log and the settings: they must
    // have ended before any of those goes.
    server_.Shutdown();
}

// ---- Listeners and errors --------------------------------------------------------------------------------

void AlbumService::AddListener(AlbumServiceListener& listener)
{
    listeners_.push_back(&listener);
}

void AlbumService::RemoveListener(AlbumServiceListener& listener)
{
    std::erase(listeners_, &listener);
}

void AlbumService::setState(ServerState state)
{
    state_ = state;
    for (AlbumServiceListener* listener : listeners_)
        listener->serverStateChanged(state);
}

void AlbumService::notifySettingsChanged()
{
    for (AlbumServiceListener* listener : listeners_)
        listener->settingsChanged();
}

void AlbumService::RunReportingErrors(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const std::exception& error) {
        ui_.showError(ErrorReportText(error.what()));
    }
}

// ---- Settings and start-up -------------------------------------------------------------------------------

void AlbumService::SettingsEdited()
{
    snapshot_.Publish(settings_.album);
    publishGalleryAddress();  // the album page may have changed
}

void AlbumService::LoadSettings()
{
    lumarind::LoadSettings(settings_, settingsFile_);
    // The port field's rule, as if the text had been typed: only its digits stay.
    settings_.port = PortDigitsOnly(settings_.port);
    startHidden_ = settings_.tray;
    SettingsEdited();
    notifySettingsChanged();
}

void AlbumService::SaveSettings()
{
    lumarind::SaveSettings(settings_, settingsFile_);
}

void AlbumService::FillEmptyRoot(const std::string& programFolder)
{
    if (!settings_.album.root.empty())
        return;
    const std::string folder = DefaultRootFolder(programFolder);
    if (folder.empty())
        return;  // no folder is safe to serve: switching on says the root is missing
    settings_.album.root = folder == "/" ? folder : folder + "/";
    SettingsEdited();
    notifySettingsChanged();
}

bool AlbumService::PrepareDesktopRun(AutostartEntry autostart, const std::string& programFolder,
                                     const std::string& lockFile)
{
    instance_.emplace(lockFile);
    autostart_.emplace(std::move(autostart));
    if (!portScripts_)
        portScripts_ = std::make_unique<PortScripts>(programFolder, settingsFile_);
    // A present entry ticks the box, and ticking writes it again with this
    // program's path: a moved program corrects its own entry.
    if (autostart_->Read())
        RunReportingErrors([this] { SetRunAtStartup(true); });
    FillEmptyRoot(programFolder);
    return instance_->First();
}

void AlbumService::SetRunAtStartup(bool on)
{
    runAtStartup_ = on;
    if (autostart_) {
        try {
            autostart_->Write(on);
        } catch (const EAutostartException&) {
            // A refused change shows what the next login will do.
            runAtStartup_ = autostart_->Read();
            notifySettingsChanged();
            throw;
        }
    }
    notifySettingsChanged();
}

// ---- Publishing ------------------------------------------------------------------------------------------

void AlbumService::PublishAtStartUp()
{
    if (publishedAtStartUp_)
        return;
    publishedAtStartUp_ = true;
    publisher_.PublishAlbum();
    previews_.Update(AlbumRoot(settings_.album.root));
    if (state_ == ServerState::Serving)
        startFollowing();
    returnFreedMemory();
}

void AlbumService::ApplySettings()
{
    publisher_.Apply();
}

void AlbumService::ChangeRootFolder()
{
    TryFinally([this] { publisher_.ChooseRootFolder(); },
               [this] {
                   SettingsEdited();
                   notifySettingsChanged();
               });
    previews_.Update(AlbumRoot(settings_.album.root));
    returnFreedMemory();
}

std::optional<RootFolderChoice> AlbumService::chooseRootFolder(const std::string& startFolder)
{
    return ui_.chooseRootFolder(startFolder);
}

// ---- The switch ------------------------------------------------------------------------------------------

void AlbumService::SwitchOn()
{
    if (SwitchedOn())
        return;
    sessionLog_.Clear();
    // A switch-off that timed out left the server active, with its binding.
    if (!server_.Active()) {
        server_.Bindings().Clear();
        // A port out of range is refused below, before it is used.
        server_.Bindings().Add().Port = PortNumber(settings_.port).value_or(kDefaultPort);
    }
    setState(ServerState::Starting);
    if (const auto reason = refusal())
        refuseStart(*reason);
    else
        startServer();
    updatePortScripts();
}

std::optional<std::string> AlbumService::refusal() const
{
    const std::string& root = settings_.album.root;
    std::error_code error;
    if (!std::filesystem::is_directory(root, error))
        return Format(texts::kRootNotFound, {root});
    if (!PortNumber(settings_.port))
        return Format(texts::kPortOutOfRange, {settings_.port, kHighestPort});
    return std::nullopt;
}

void AlbumService::refuseStart(const std::string& reason)
{
    log_.AddLogLine(reason);
    ui_.reportFailure(reason);
    setState(ServerState::Off);
}

void AlbumService::startServer()
{
    try {
        log_.LogEnabled = settings_.album.log;
        server_.SetSessionState(settings_.album.manageSessions);
        const std::optional<HttpsSetup> https = chooseTransport();
        // The QR code served from the first request on needs the address,
        // with the scheme just chosen.
        RefreshAlbumAddress();
        SettingsEdited();
        server_.SetActive(true);
        const TLmSocketHandle& binding = server_.Bindings()[0];
        log_.AddLogLine(texts::kListening, {binding.IP, binding.Port});
        if (https) {
            const std::string address = AlbumMachineAddress().value_or("127.0.0.1");
            log_.AddLogLine(texts::kHttpsOn, {std::string(texts::kHttpsScheme) + address + ":" +
                                                  std::to_string(binding.Port) + "/",
                                              https->certificateFile, CertificateDate(https->notAfter)});
        }
        previews_.ServerStarted();
        if (networkName_)
            networkName_->ServerStarted(settings_.album.title, static_cast<std::uint16_t>(binding.Port),
                                        servingHttps_);
        if (settings_.openRouterPort)
            openRouterPort();
    } catch (const ETlsError& error) {
        // Which file, and why: the user has to mend it before HTTPS can start.
        log_.AddLogLine(error.what());
        ui_.reportFailure(error.what());
        setState(ServerState::Off);
        return;
    } catch (const std::exception& exception) {
        if (const auto privileged = PrivilegedPortText(exception, server_.Bindings()[0].Port)) {
            // Not left to the log: a user who starts the program for the first
            // time needs to be told, in a message, which port to choose.
            log_.AddLogLine(*privileged);
            ui_.showError(ErrorReportText(*privileged));
        } else {
            log_.AddLogLine(texts::kActivateException, {ExceptionClassName(exception), exception.what()});
            ui_.reportFailure(exception.what());
        }
        setState(ServerState::Off);
        return;
    }
    if (publishedAtStartUp_)
        startFollowing();
    setState(ServerState::Serving);
}

void AlbumService::startFollowing()
{
    const std::string root = AlbumRoot(settings_.album.root);
    try {
        follower_.emplace(root, log_, previews_);
    } catch (const std::exception& error) {
        // No thread to watch with: the album is served as published.
        log_.AddLogLine(texts::kFolderNotFollowedAtAll, {root, error.what()});
    }
}

std::optional<HttpsSetup> AlbumService::chooseTransport()
{
    // A server that a timed-out switch-off left active keeps what it has.
    if (server_.Active())
        return std::nullopt;
    servingHttps_ = false;
    server_.SetIOHandler(nullptr);  // plain sockets
    httpsHandler_.reset();
    if (!settings_.https)
        return std::nullopt;
    HttpsSetup https = PrepareHttps(settings_, settingsFile_, std::chrono::system_clock::now());
    if (https.made)
        log_.AddLogLine(texts::kCertificateMade, {https.certificateFile, CertificateDate(https.notAfter)});
    httpsHandler_ = std::make_unique<TLmServerIOHandlerTLS>(https.context);
    server_.SetIOHandler(httpsHandler_.get());
    servingHttps_ = true;
    return https;
}

void AlbumService::SwitchOff()
{
    if (state_ != ServerState::Serving)
        return;
    // First, so that no rescan runs while the server stops, the root changes
    // or the album files go.
    follower_.reset();
    sessionLog_.Clear();
    setState(ServerState::Stopping);
    server_.SetActive(false);  // a time-out leaves the switch here, Stopping, reported by the caller
    log_.AddLogLine(texts::kStopListening);
    if (networkName_)
        networkName_->ServerStopped();
    closeRouterPort();
    setState(ServerState::Off);
    returnFreedMemory();
    updatePortScripts();
}

void AlbumService::SwitchOnIfWanted()
{
    if (settings_.active && !SwitchedOn())
        SwitchOn();
}

void AlbumService::updatePortScripts()
{
    if (portScripts_)
        portScripts_->UpdatePortScripts(settings_.port);
}

void AlbumService::SetOpenRouterPort(bool on)
{
    settings_.openRouterPort = on;
    if (state_ != ServerState::Serving)
        return;
    if (on)
        openRouterPort();
    else
        closeRouterPort();
}

void AlbumService::openRouterPort()
{
    {
        // The router's reports come from its own thread.
        const std::lock_guard guard(routerLock_);
        routerScheme_ = AlbumScheme();
    }
    if (!portKeeper_)
        portKeeper_ = std::make_unique<PortKeeper>(PortKeeper::Options{routerTarget_, kRouterLeaseSeconds},
                                                   [this](const PortReport& report) { routerReported(report); });
    portKeeper_->Open(server_.Bindings()[0].Port);
}

void AlbumService::closeRouterPort()
{
    if (portKeeper_)
        portKeeper_->Close();
    const std::lock_guard guard(routerLock_);
    routerPhrase_.clear();
}

void AlbumService::routerReported(const PortReport& report)
{
    std::string_view scheme;
    {
        const std::lock_guard guard(routerLock_);
        scheme = routerScheme_;
    }
    log_.AddLogLine(LogLine(report, scheme));
    const std::lock_guard guard(routerLock_);
    routerPhrase_ = StatusPhrase(report, scheme);
}

std::string AlbumService::routerAddition() const
{
    const std::lock_guard guard(routerLock_);
    return routerPhrase_.empty() ? std::string() : Format(texts::kRouterAddition, {routerPhrase_});
}

void AlbumService::returnFreedMemory()
{
    ::malloc_trim(0);
}

// ---- Closing ---------------------------------------------------------------------------------------------

void AlbumService::Close()
{
    SwitchOff();
    // The removal's outcome is logged while the log is still read.
    if (portKeeper_)
        portKeeper_->AwaitClosed(kRouterExitWait);
    RemoveAlbumFiles(settings_.album.root);
    // The firewall scripts go too: from the root folder, and from the
    // program's folder where the firewall step wrote them, so that nothing of
    // the run is left behind.
    for (const std::string_view script : {texts::kPortMappingScript, texts::kOpenPortScript}) {
        ::unlink(TargetFile(settings_.album.root, script).c_str());
        if (portScripts_)
            ::unlink(TargetFile(portScripts_->ProgramFolder(), script).c_str());
    }
}

void AlbumService::Finish()
{
    if (portScripts_)
        portScripts_->DeleteFinishedScripts(true);
    SaveSettings();
}

// ---- Address, browser, help, sessions --------------------------------------------------------------------

void AlbumService::RefreshAlbumAddress()
{
    if (const auto address = AlbumMachineAddress())
        albumAddress_ = *address + ":" + settings_.port;
    const std::string_view runAt = AlbumScheme() == texts::kHttpsScheme ? texts::kRunAtHttps : texts::kRunAt;
    statusLine_ = SwitchedOn() ? std::string(runAt) + albumAddress_ + routerAddition() : std::string(texts::kStopped);
    publishGalleryAddress();
}

std::string_view AlbumService::AlbumScheme() const
{
    return (SwitchedOn() ? servingHttps_ : settings_.https) ? texts::kHttpsScheme : texts::kHttpScheme;
}

std::string AlbumService::GalleryAddress() const
{
    const bool atRoot = settings_.album.page == AlbumPage::Gallery;
    return std::string(AlbumScheme()) + albumAddress_ +
           (atRoot ? std::string("/") : std::string(album_texts::kReservedPrefix));
}

void AlbumService::publishGalleryAddress()
{
    handler_.Reserved().GalleryAddress().Publish(albumAddress_.empty() ? std::string() : GalleryAddress());
}

void AlbumService::OpenAlbumInBrowser()
{
    if (SwitchedOn())
        ui_.openDocument(std::string(AlbumScheme()) + albumAddress_);
}

void AlbumService::CopyAlbumAddress()
{
    ui_.copyToClipboard(std::string(AlbumScheme()) + albumAddress_);
}

void AlbumService::OpenHelp()
{
    if (const std::string help = HelpDocument(ProgramFolder()); !help.empty())
        ui_.openDocument(help);
}

void AlbumService::OpenWebSite(const std::string& address)
{
    ui_.openDocument(address);
}

void AlbumService::EndSession(const std::string& id)
{
    if (!id.empty())
        server_.CloseSession(id);
}

}  // namespace lumarind
