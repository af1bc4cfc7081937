#pragma once

#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "app/TfmHTTPServerMain.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

namespace lumarind {

class CollapsibleSection;
class LogPump;

// The main window: shows the fields and the state of TfmHTTPServerMain and
// forwards every user action to it. Server threads never touch a widget; log
// lines reach the list through the LogPump.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    // Lines the log list keeps; older ones go, so that no client can grow the
    // program without bound.
    static constexpr int kMaxLogLines = 5000;

    MainWindow(TfmHTTPServerMain& main, LogPump& logPump);
    ~MainWindow() override;

    // Start-up after the window's creation: the sections close, the timers
    // run, and the window shows (or, with the tray option, only the tray icon).
    void start(bool minimized);

    // Shows the fields and the switch as they stand in TfmHTTPServerMain.
    void refresh();

    // For tests and the screenshot tool: the parts a user sees.
    CollapsibleSection* section(int number) const;
    QSystemTrayIcon* trayIcon() const { return TrayIcon1; }
    QMenu* trayMenu() const { return PopupMenu2; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createBlackPanel();
    void createSections();
    void createAlbumManage();
    void createAdvancedSettings();
    void createSystemOptions();
    // Object names are the controls' names, so tests and tools find them.
    void nameControls();
    void createTray();
    void createTimers();

    void showFields();
    void showSwitchState();
    void showStatusLine();
    void fieldsEdited();
    void openSection(int number);
    void fitHeight();
    void restoreFromTray();
    void run(const std::function<void()>& handler);

    void suitempedPortChange();
    void suitempedPortExit();
    void addLogLines(const QStringList& lines);

    TfmHTTPServerMain& main_;
    bool closed_ = false;

    QFrame* TheBlackPanel = nullptr;
    QLabel* LTimeActive = nullptr;
    QPushButton* BStartStop = nullptr;
    CollapsibleSection* suiPanel1 = nullptr;
    CollapsibleSection* suiPanel2 = nullptr;
    CollapsibleSection* suiPanel3 = nullptr;

    QLineEdit* edRoot = nullptr;
    QPushButton* BOutFile = nullptr;
    QLineEdit* edPort = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QCheckBox* cbActive = nullptr;
    QCheckBox* cbAuthentication = nullptr;
    QCheckBox* cbEnableLog = nullptr;
    QCheckBox* cbManageSessions = nullptr;
    QListWidget* lbLog = nullptr;
    QListWidget* lbSessionList = nullptr;

    QLineEdit* title = nullptr;
    QLineEdit* width = nullptr;
    QLineEdit* height = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLineEdit* interval = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* color = nullptr;
    QPushButton* OkBtn = nullptr;

    QCheckBox* CheckBox15 = nullptr;
    QCheckBox* CheckBox16 = nullptr;
    QCheckBox* CheckBox11 = nullptr;

    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Browe1 = nullptr;
    QAction* aaaa1 = nullptr;
    QTimer Timer1;
    QTimer Timer2;
};

}  // namespace lumarind
