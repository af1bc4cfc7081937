#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "album/AlbumLog.h"
#include "album/AlbumPublisher.h"
#include "album/AlbumRequestHandler.h"
#include "album/SessionLog.h"
#include "album/SettingsSnapshot.h"
#include "app/AutostartEntry.h"
#include "app/PortScripts.h"
#include "app/Settings.h"
#include "app/SingleInstance.h"
#include "app/UserInterface.h"
#include "http/TLmCustomHTTPServer.h"
#include "http/TLmMimeTable.h"
#include "tcp/TLmThreadMgrPool.h"

namespace lumarind {

// The state of the switch as the window shows it.
struct SwitchState {
    bool cbActive = false;            // "&Activate"
    bool activated = false;           // acActivate: what the last switch asked for
    bool controlsEnabled = true;      // port, authentication, log and sessions controls
    std::string startStopCaption;     // BStartStop
    bool startStopDown = false;
    std::string trayHint;
    bool activeItemChecked = false;   // tray item "Active"
    bool browseEnabled = false;       // tray item "Browse"
};

// The main window's behaviour without any widget: its fields, the server it
// owns, start-up, publishing, switching and closing. The desktop window and
// the headless program both drive this one implementation.
class TfmHTTPServerMain : private AlbumPublisherHost {
public:
    TfmHTTPServerMain(UserInterface& ui, std::string settingsFile, AlbumLog::Sink logSink);
    ~TfmHTTPServerMain() override;
    TfmHTTPServerMain(const TfmHTTPServerMain&) = delete;
    TfmHTTPServerMain& operator=(const TfmHTTPServerMain&) = delete;

    // The fields; after changing them call FieldsChanged, so that requests
    // see the change.
    Settings& fields() { return fields_; }
    void FieldsChanged();
    const std::string& settingsFile() const { return settingsFile_; }
    AlbumPublisher& publisher() { return publisher_; }
    AlbumLog& log() { return log_; }
    TLmHTTPServer& HTTPServer() { return server_; }
    const SwitchState& switchState() const { return state_; }

    // The firewall step run at the end of every switch; FormCreate sets up
    // the system's own, tests their own.
    void SetPortScripts(std::unique_ptr<PortScripts> scripts) { portScripts_ = std::move(scripts); }
    void UpdatePortScripts();

    // Runs a handler of the window; an error that leaves it is shown as the
    // standard error report, and the program carries on.
    void Handle(const std::function<void()>& handler);

    // Start-up, before the window is created: the settings file fills the
    // fields; with "Minimize to system tray" the window starts minimised.
    void TrayIcon1Startup();
    bool StartMinimized() const { return startMinimized_; }
    // Start-up, as the window is created: the single-instance rule (false:
    // another copy runs with the same settings file, so this one ends at
    // once), the start-with-desktop box, and a folder for an empty root.
    bool FormCreate(AutostartEntry autostart, const std::string& programFolder, const std::string& lockFile);
    // At every showing of the window: "Active the album server while
    // running" switches the server on.
    void FormShow();
    // Start-up: the settings file fills the fields.
    void LoadSettings();
    // Start-up: an empty root becomes the program's folder while it is
    // writable, else the user's pictures folder, with a trailing "/".
    void FillEmptyRoot(const std::string& programFolder);
    // The one-shot start-up publish; later calls do nothing.
    void Timer1Timer();
    // Once a second: the album address and the status line.
    void Timer2Timer();
    const std::string& AlbumAddress() const { return albumAddress_; }
    const std::string& StatusLine() const { return statusLine_; }

    // "Run at desktop startup": writes or removes the autostart entry.
    bool RunAtStartup() const { return runAtStartup_; }
    void CheckBox15Click(bool ticked);

    // The status line, or "Browse": opens the album in the browser while the
    // server is on.
    void LTimeActiveClick();
    // "Copy this URL", whatever the server's state.
    void CopyURL1Click();
    // "Help": a help.chm beside the program, else the help page it ships with.
    void Help1Click();
    // The maker's link label.
    void OpenWebSite(const std::string& address);

    // Ticks or unticks "&Activate"; a change runs the switch.
    void SetActiveBox(bool ticked);
    // Flips "&Activate" (the start/stop button and the tray item "Active").
    void aaaa1Click();
    // The switch: server on or off as the box asks, with its log lines.
    void acActivateExecute();

    // Closing: switch off, then the album files leave the root folder.
    void FormCloseQuery();
    // Closing, as the window goes: the fields go back into the settings file.
    void FormDestroy();
    void SaveSettings();

    // lbSessionList: the live sessions, while the log is enabled.
    std::vector<std::string> SessionList() const { return sessionLog_.Entries(); }
    // A double-click on a line of the session list ends that session.
    void suitemplbSessionListDblClick(const std::string& selectedLine);

private:
    // AlbumPublisherHost
    void untickActive() override { SetActiveBox(false); }
    void saveSettings() override { SaveSettings(); }
    std::optional<RootFolderChoice> chooseRootFolder(const std::string& startFolder) override;
    void setBusyCursor(bool busy) override { ui_.setBusyCursor(busy); }
    void showInformation(std::string_view text) override { ui_.showInformation(text); }
    void publishFailed(std::string_view reason) override { ui_.reportFailure(reason); }

    void switchOn();
    // Switching on stops before the server starts: the reason goes to the log
    // and to the user interface's failure report, and the box is unticked.
    void refuseSwitchOn(const std::string& reason);
    void showSwitchState();

    UserInterface& ui_;
    std::string settingsFile_;
    Settings fields_;
    SettingsSnapshot snapshot_;
    AlbumLog log_;
    TLmMimeTable mimeTable_;
    // Before the server: its threads are parked here between connections,
    // and go only after the server has stopped.
    TLmThreadMgrPool threadPool_;
    TLmHTTPServer server_;
    AlbumRequestHandler handler_;
    AlbumPublisher publisher_;
    SwitchState state_;
    SessionLog sessionLog_;
    bool timer1Enabled_ = true;
    bool startMinimized_ = false;
    bool runAtStartup_ = false;
    std::optional<AutostartEntry> autostart_;
    std::optional<SingleInstance> instance_;
    std::unique_ptr<PortScripts> portScripts_;
    std::string albumAddress_;
    std::string statusLine_;
};

}  // namespace lumarind
