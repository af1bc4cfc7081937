#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "album/AlbumLog.h"
#include "album/AlbumPublisher.h"
#include "album/AlbumRequestHandler.h"
#include "album/SessionLog.h"
#include "album/SettingsSnapshot.h"
#include "app/AlbumNetworkName.h"
#include "app/AlbumFollower.h"
#include "app/AlbumPreviews.h"
#include "app/AutostartEntry.h"
#include "app/HttpsSetup.h"
#include "app/PortScripts.h"
#include "app/ServerState.h"
#include "app/Settings.h"
#include "app/SingleInstance.h"
#include "app/UserInterface.h"
#include "http/TLmCustomHTTPServer.h"
#include "http/TLmMimeTable.h"
#include "router/PortKeeper.h"
#include "tcp/TLmThreadMgrPool.h"
#include "tls/TLmServerIOHandlerTLS.h"

namespace lumarind {

// Told by the service of what changed, on the thread that called the service
// (the window's). Log lines take their own way: the log sink given to the
// service, which connection threads call too.
class AlbumServiceListener {
public:
    virtual ~AlbumServiceListener() = default;
    virtual void serverStateChanged(ServerState /*state*/) {}
    // The service changed the settings itself: loaded them, filled the root,
    // changed the root folder or the start-with-desktop choice.
    virtual void settingsChanged() {}
};

// The album's life, without any window: its settings, the server it owns,
// publishing, switching the server on and off, and closing. The desktop window
// and the headless program are two drivers of this one service.
class AlbumService : private AlbumPublisherHost {
public:
    // Log lines go to `logSink` from any thread, one at a time; it must not
    // wait for another thread.
    AlbumService(UserInterface& ui, std::string settingsFile, AlbumLog::Sink logSink);
    ~AlbumService() override;
    AlbumService(const AlbumService&) = delete;
    AlbumService& operator=(const AlbumService&) = delete;

    // A listener must outlive the service or be removed first.
    void AddListener(AlbumServiceListener& listener);
    void RemoveListener(AlbumServiceListener& listener);

    // The settings; after editing them call SettingsEdited, so that requests
    // see the change.
    Settings& settings() { return settings_; }
    void SettingsEdited();
    const std::string& settingsFile() const { return settingsFile_; }
    AlbumLog& log() { return log_; }
    TLmHTTPServer& HTTPServer() { return server_; }

    ServerState State() const { return state_; }
    // Whether the switch stands on, as "&Activate" shows it: while starting and serving.
    bool SwitchedOn() const { return state_ == ServerState::Starting || state_ == ServerState::Serving; }

    // The firewall step run at the end of every switch; the desktop run sets
    // up the system's own, tests their own.
    void SetPortScripts(std::unique_ptr<PortScripts> scripts) { portScripts_ = std::move(scripts); }
    // From now on the album is announced on the home network while it is
    // served (mDNS). The programs ask for it; the service's tests do not.
    void AnnounceOnTheNetwork() { networkName_ = std::make_unique<AlbumNetworkName>(log_); }

    // "Open the port on my router": at each switch-on the port keeper maps
    // the album's port on the router, and removes it at switch-off and at the
    // end. Changed while serving, it opens or closes the port at once; what
    // the router said shows in the log and the status line.
    void SetOpenRouterPort(bool on);
    // Where the keeper looks for a router: the network, unless the
    // environment names fake routers (RouterTarget::FromEnvironment). Tests
    // may name theirs here, before the first switch-on that opens the port.
    void SetRouterTarget(RouterTarget target) { routerTarget_ = std::move(target); }

    // Runs an operation; an error that leaves it is shown as the standard
    // error report, and the program carries on.
    void RunReportingErrors(const std::function<void()>& operation);

    // The settings file fills the settings; a port keeps only its digits.
    // With "Minimize to system tray while running" the window starts hidden.
    void LoadSettings();
    bool StartHidden() const { return startHidden_; }
    void SaveSettings();
    // An empty root becomes the program's folder while it is writable, else
    // the user's pictures folder, with a trailing "/".
    void FillEmptyRoot(const std::string& programFolder);
    // The desktop run's start: the single-instance rule (false: another copy
    // runs with the same settings file, so this one ends at once), the
    // start-with-desktop choice, the system's firewall step and a folder for
    // an empty root.
    bool PrepareDesktopRun(AutostartEntry autostart, const std::string& programFolder, const std::string& lockFile);

    // The start-up publish, best effort; once per run, later calls do nothing.
    // Publishing also lists the pictures for browsers anew and starts making
    // the previews they lack. From then on, while the server is on, the album
    // follows changes in its folder (AlbumFollower).
    void PublishAtStartUp();
    // "Apply": saves the settings and rewrites the album's files, then says so.
    void ApplySettings();
    // "...": lets the user choose a new root folder (switching off first),
    // publishes there and clears the album files from the folder left.
    void ChangeRootFolder();

    // The switch. Switching on checks the root folder and the port, starts
    // the server and logs where it listens; a refused start ends Off.
    // Switching off stops the server and logs it. Each ends with the firewall
    // step. A switch that is already where it is asked to be does nothing.
    void SwitchOn();
    void SwitchOff();
    void SetSwitch(bool on) { on ? SwitchOn() : SwitchOff(); }
    void ToggleSwitch() { SetSwitch(!SwitchedOn()); }
    // "Active the album server while running": switches on when the window
    // shows, unless the switch is on already.
    void SwitchOnIfWanted();

    // Closing: switches off, waits a few seconds at most for the router to
    // remove the mapping, then the album files and the firewall scripts leave
    // the root folder.
    void Close();
    // The run's last step: finished firewall scripts go, the settings are saved.
    void Finish();

    // Once a second, and at each switch-on: the album address and the status line.
    void RefreshAlbumAddress();
    const std::string& AlbumAddress() const { return albumAddress_; }
    // "https://" while the server speaks HTTPS (or, switched off, when it
    // will), else "http://": what every address shown begins with.
    std::string_view AlbumScheme() const;
    // "http://host.local:8080/" (https:// with HTTPS) while the album has a
    // name on the home network, else "".
    std::string NetworkNameAddress() const { return networkName_ ? networkName_->Address() : std::string(); }
    // Where a phone that scans the album's QR code goes: the gallery, at "/"
    // when it is the album page, else under "/.lumarind/".
    std::string GalleryAddress() const;
    const std::string& StatusLine() const { return statusLine_; }
    // Opens the album in the browser while the switch is on.
    void OpenAlbumInBrowser();
    // Copies the album's address, whatever the switch.
    void CopyAlbumAddress();
    // A help.chm beside the program, else the help page it ships with.
    void OpenHelp();
    void OpenWebSite(const std::string& address);

    // "Run at desktop startup": writes or removes the autostart entry; a
    // refused change leaves RunAtStartup as the next login will see it.
    bool RunAtStartup() const { return runAtStartup_; }
    void SetRunAtStartup(bool on);

    // The live sessions, while the log is enabled.
    std::vector<std::string> SessionList() const { return sessionLog_.Entries(); }
    // Ends the session with that identifier; an empty one ends nothing.
    void EndSession(const std::string& id);

private:
    // AlbumPublisherHost
    void switchOff() override { SwitchOff(); }
    void saveSettings() override { SaveSettings(); }
    std::optional<RootFolderChoice> chooseRootFolder(const std::string& startFolder) override;
    void setBusyCursor(bool busy) override { ui_.setBusyCursor(busy); }
    void showInformation(std::string_view text) override { ui_.showInformation(text); }
    void publishFailed(std::string_view reason) override { ui_.reportFailure(reason); }

    void setState(ServerState state);
    // Hands the gallery's address to the requests for its QR code.
    void publishGalleryAddress();
    void notifySettingsChanged();
    // Why the server cannot start with these settings; nothing when it can.
    std::optional<std::string> refusal() const;
    void startServer();
    // Plain sockets, or HTTPS as the settings ask (ETlsError when it cannot
    // be had); only while the server is inactive.
    std::optional<HttpsSetup> chooseTransport();
    void refuseStart(const std::string& reason);
    // Only once the start-up publish is done, so that no rescan ever meets
    // a publish: every other publish switches the server off first.
    void startFollowing();
    void updatePortScripts();
    void openRouterPort();
    void closeRouterPort();
    // From the keeper's thread.
    void routerReported(const PortReport& report);
    // What the status line adds after the address: what the router said.
    std::string routerAddition() const;
    // Hands memory freed by the work just done back to the system, which
    // keeps the idle program small.
    static void returnFreedMemory();

    UserInterface& ui_;
    std::string settingsFile_;
    Settings settings_;
    SettingsSnapshot snapshot_;
    AlbumLog log_;
    TLmMimeTable mimeTable_;
    // Before the server: its threads are parked here between connections,
    // and go only after the server has stopped.
    TLmThreadMgrPool threadPool_;
    // Before the server, which uses it while it accepts.
    std::unique_ptr<TLmServerIOHandlerTLS> httpsHandler_;
    TLmHTTPServer server_;
    AlbumRequestHandler handler_;
    AlbumPublisher publisher_;
    AlbumPreviews previews_;
    std::unique_ptr<AlbumNetworkName> networkName_;
    SessionLog sessionLog_;
    ServerState state_ = ServerState::Off;
    bool servingHttps_ = false;
    std::vector<AlbumServiceListener*> listeners_;
    bool publishedAtStartUp_ = false;
    bool startHidden_ = false;
    bool runAtStartup_ = false;
    std::optional<AutostartEntry> autostart_;
    std::optional<SingleInstance> instance_;
    std::unique_ptr<PortScripts> portScripts_;
    std::string albumAddress_;
    std::string statusLine_;
    RouterTarget routerTarget_ = RouterTarget::FromEnvironment();
    mutable std::mutex routerLock_;
    std::string routerPhrase_;  // what the status line adds, under routerLock_
    std::string_view routerScheme_ = app_texts::kHttpScheme;  // of the outside address, under routerLock_
    // After the log: its thread writes to it. Made at the first switch-on
    // that opens the port.
    std::unique_ptr<PortKeeper> portKeeper_;
    // Last: its thread uses the log and the previews. From switch-on (after
    // the start-up publish) to switch-off.
    std::optional<AlbumFollower> follower_;
};

}  // namespace lumarind
