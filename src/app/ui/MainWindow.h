#pragma once

#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "app/AlbumService.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;

namespace lumarind {

class CollapsibleSection;
class LogPump;
class QrCodePopup;

// The names the design gives the window's controls and handlers, and where
// each one lives here. Controls are MainWindow members (object names without
// the trailing "_"); operations without a class are AlbumService's.
//
//   TfmHTTPServerMain             MainWindow (widgets) and AlbumService (behaviour)
//   TheBlackPanel                 statusBar_
//   LTimeActive                   statusLabel_
//   BStartStop                    startStopButton_
//   suiPanel1, 2, 3               albumSection_, advancedSection_, systemSection_
//   edRoot                        rootFolderEdit_
//   BOutFile                      chooseFolderButton_
//   edPort                        portEdit_
//   Edit1                         userNameEdit_
//   Edit2                         passwordEdit_
//   cbActive                      activateBox_
//   acActivate                    ServerState (its on/off state), SetSwitch
//   cbAuthentication              authenticationBox_
//   (none)                        httpsBox_ "Use HTTPS"
//   cbEnableLog                   enableLogBox_
//   cbManageSessions              manageSessionsBox_
//   lbLog                         logList_
//   lbSessionList                 sessionList_
//   title, width, height          albumTitleEdit_, stageWidthEdit_, stageHeightEdit_
//   interval, color               intervalEdit_, backgroundColorEdit_
//   ComboBox1                     zoomChoice_
//   ComboBox2                     backgroundChoice_
//   ComboBox3                     shuffleChoice_
//   ComboBox4                     fadeChoice_
//   OkBtn                         applyButton_
//   CheckBox15                    runAtStartupBox_
//   CheckBox16                    startHiddenBox_
//   CheckBox11                    activeWhileRunningBox_
//   TrayIcon1                     trayIcon_
//   PopupMenu1                    copyMenu_
//   PopupMenu2                    trayMenu_
//   Browe1                        browseItem_
//   aaaa1                         activeItem_
//   CopyURL1, Help1, About1, Exit2  the items of copyMenu_ and trayMenu_
//   Timer1                        publishTimer_
//   Timer2                        statusTimer_
//   TrayIcon1Startup              LoadSettings, StartHidden
//   FormCreate                    PrepareDesktopRun
//   FormShow                      SwitchOnIfWanted (from showEvent)
//   FormCloseQuery                Close (from closeEvent)
//   FormDestroy                   Finish
//   aaaa1Click                    ToggleSwitch
//   acActivateExecute             SwitchOn, SwitchOff
//   suitempedPortKeyPress         eventFilter (portEdit_), PortKeyAccepted
//   suitempedPortChange           onPortChanged
//   suitempedPortExit             onPortLeft
//   Timer1Timer                   PublishAtStartUp
//   Timer2Timer                   RefreshAlbumAddress (from onStatusTick)
//   LTimeActiveClick              OpenAlbumInBrowser
//   CopyURL1Click                 CopyAlbumAddress
//   (none: the QR code)           qrCodeButton_, "Show QR code" items, showQrCode, QrCodePopup
//   (none: the network name)      networkNameLabel_
//   Help1Click                    OpenHelp
//   suiForm1TitleBarHelpBtnClick  OpenHelp (from event)
//   About1Click                   TfrmSplash::Open
//   Exit1Click                    QWidget::close
//   suiPanel1Click .. 3Click      openSection
//   suiPanel1Pop .. 3Pop          CollapsibleSection::opened
//   CheckBox15Click               SetRunAtStartup
//   OkBtnClick                    ApplySettings (AlbumPublisher::Apply)
//   BOutFileClick                 ChangeRootFolder (AlbumPublisher::ChooseRootFolder)
//   suitemplbSessionListDblClick  EndSession
//
//   The root folder chooser TFrmSelDir: Dirlist folderTree_, Edit1 pathField_,
//   OkBtn okButton_, CancelBtn cancelButton_, CheckBox1 includeSubfoldersBox_,
//   DirlistChange showSelection.

// The main window: shows the settings and the switch of the AlbumService and
// forwards every user action to it; it redraws the switch whenever the
// service says that its state changed. Server threads never touch a widget;
// log lines reach the list through the LogPump.
class MainWindow : public QWidget, private AlbumServiceListener {
    Q_OBJECT

public:
    // Lines the log list keeps; older ones go, so that no client can grow the
    // program without bound.
    static constexpr int kMaxLogLines = 5000;

    MainWindow(AlbumService& service, LogPump& logPump);
    ~MainWindow() override;

    // Start-up after the window's creation: the sections close, the timers
    // run, and the window shows (or, when it starts hidden, only the tray icon).
    void start(bool hidden);

    // Shows everything as it stands in the service, after its settings were
    // edited behind the window's back.
    void refresh();

    // For tests and the screenshot tool: the parts a user sees.
    CollapsibleSection* section(int number) const;
    QSystemTrayIcon* trayIcon() const { return trayIcon_; }
    QMenu* trayMenu() const { return trayMenu_; }
    QMenu* copyMenu() const { return copyMenu_; }
    // The album's QR code, while its popup is open.
    QrCodePopup* qrCodePopup() const;

    // Opens the QR code of the gallery's address, or brings it forward.
    void showQrCode();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // AlbumServiceListener
    void serverStateChanged(ServerState state) override;
    void settingsChanged() override { showSettings(); }

    void createStatusBar();
    void createSections();
    void createAlbumManage();
    void createAdvancedSettings();
    void createSystemOptions();
    // Object names are the members' names, so tests and tools find them.
    void nameControls();
    void createTray();
    void createTimers();

    void showSettings();
    void showSwitch(ServerState state);
    void showSessionList();
    void showStatusLine();
    void showQrCodeAddress();
    void onSettingsEdited();
    void onStatusTick();
    void openSection(int number);
    void fitHeight();
    void restoreFromTray();
    void run(const std::function<void()>& operation);

    void onPortChanged();
    void onPortLeft();
    void addLogLines(const QStringList& lines);

    AlbumService& service_;
    bool closed_ = false;

    QFrame* statusBar_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QToolButton* qrCodeButton_ = nullptr;  // no design name: the QR code is this program's own
    QLabel* networkNameLabel_ = nullptr;   // the album's name on the home network, when it has one
    QPushButton* startStopButton_ = nullptr;
    CollapsibleSection* albumSection_ = nullptr;
    CollapsibleSection* advancedSection_ = nullptr;
    CollapsibleSection* systemSection_ = nullptr;

    QLineEdit* rootFolderEdit_ = nullptr;
    QPushButton* chooseFolderButton_ = nullptr;
    QLineEdit* portEdit_ = nullptr;
    QLineEdit* userNameEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QCheckBox* activateBox_ = nullptr;
    QCheckBox* authenticationBox_ = nullptr;
    QCheckBox* httpsBox_ = nullptr;  // no design name: HTTPS is this program's own
    QCheckBox* enableLogBox_ = nullptr;
    QCheckBox* manageSessionsBox_ = nullptr;
    QListWidget* logList_ = nullptr;
    QListWidget* sessionList_ = nullptr;

    QLineEdit* albumTitleEdit_ = nullptr;
    QLineEdit* stageWidthEdit_ = nullptr;
    QLineEdit* stageHeightEdit_ = nullptr;
    QComboBox* zoomChoice_ = nullptr;
    QLineEdit* intervalEdit_ = nullptr;
    QComboBox* shuffleChoice_ = nullptr;
    QComboBox* fadeChoice_ = nullptr;
    QComboBox* albumPageChoice_ = nullptr;  // no design name: the gallery is this program's own
    QComboBox* backgroundChoice_ = nullptr;
    QLineEdit* backgroundColorEdit_ = nullptr;
    QPushButton* applyButton_ = nullptr;

    QCheckBox* runAtStartupBox_ = nullptr;
    QCheckBox* startHiddenBox_ = nullptr;
    QCheckBox* activeWhileRunningBox_ = nullptr;
    QCheckBox* openRouterPortBox_ = nullptr;  // no design name: the router is this program's own

    QSystemTrayIcon* trayIcon_ = nullptr;
    QMenu* copyMenu_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* browseItem_ = nullptr;
    QAction* activeItem_ = nullptr;
    QPointer<QrCodePopup> qrCodePopup_;
    QTimer publishTimer_;
    QTimer statusTimer_;
};

}  // namespace lumarind
