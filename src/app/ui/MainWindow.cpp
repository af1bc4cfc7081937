#include "app/ui/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWhatsThis>

#include "app/AppTexts.h"
#include "app/PortField.h"
#include "app/ui/AppIcon.h"
#include "app/ui/CollapsibleSection.h"
#include "app/ui/LogPump.h"
#include "app/ui/QrCodePopup.h"
#include "app/ui/TfrmSplash.h"
#include "app/ui/UiTexts.h"

namespace lumarind {

namespace texts = ui_texts;

namespace {

constexpr int kWindowWidth = 500;
constexpr int kStatusInterval = 1000;
constexpr int kPublishDelay = 10;

QString qt(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string str(const QString& text)
{
    return text.toStdString();
}

QComboBox* falseTrueChoice(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->addItems({texts::kFalse, texts::kTrue});
    return box;
}

// A label whose "&" marks the field's shortcut key.
QLabel* labelFor(const char* caption, QWidget* field)
{
    auto* label = new QLabel(caption, field->parentWidget());
    label->setBuddy(field);
    return label;
}

}  // namespace

MainWindow::MainWindow(AlbumService& service, LogPump& logPump)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint),
      service_(service)
{
    setWindowTitle(texts::kCaption);
    setWindowIcon(AppIcon());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    createStatusBar();
    createSections();
    createTray();
    createTimers();
    connect(&logPump, &LogPump::linesArrived, this, &MainWindow::addLogLines);
    showSettings();
    showSwitch(service_.State());
    service_.AddListener(*this);
    // Only a starting width: the user may widen the window to read long log lines.
    resize(kWindowWidth, QWidget::height());
}

MainWindow::~MainWindow()
{
    service_.RemoveListener(*this);
}

CollapsibleSection* MainWindow::section(int number) const
{
    return number == 1 ? albumSection_ : number == 2 ? advancedSection_ : systemSection_;
}

// ---- Creation -------------------------------------------------------------------------------------------

void MainWindow::createStatusBar()
{
    statusBar_ = new QFrame(this);
    statusBar_->setObjectName("statusBar");
    statusBar_->setStyleSheet("QFrame#statusBar { background: black; }");
    statusBar_->setToolTip(texts::kBarHint);
    statusBar_->setContextMenuPolicy(Qt::CustomContextMenu);

    statusLabel_ = new QLabel(statusBar_);
    statusLabel_->setStyleSheet("color: #33dd33; font-weight: bold;");
    statusLabel_->setCursor(Qt::PointingHandCursor);
    // What the router said can be a sentence: it is cut at the window's edge
    // (the log has it whole) rather than widening the window. A minimum of
    // its own lets the layout shrink it below its text.
    statusLabel_->setMinimumWidth(1);
    statusLabel_->setContextMenuPolicy(Qt::CustomContextMenu);
    statusLabel_->installEventFilter(this);

    auto* maker = new QLabel(QString("<a style=\"color:#9ab8e8\" href=\"%1\">%2</a>")
                                 .arg(qt(app_texts::kMakerSite), texts::kMakerLink),
                             statusBar_);
    connect(maker, &QLabel::linkActivated, this,
            [this](const QString& link) { run([&] { service_.OpenWebSite(str(link)); }); });

    // Beside the address it stands for.
    qrCodeButton_ = new QToolButton(statusBar_);
    qrCodeButton_->setIcon(QrCodeButtonIcon(QColor(0xdd, 0xdd, 0xdd)));
    qrCodeButton_->setIconSize(QSize(15, 15));
    qrCodeButton_->setToolTip(texts::kQrCodeButtonHint);
    qrCodeButton_->setCursor(Qt::PointingHandCursor);
    qrCodeButton_->setStyleSheet("QToolButton { border: none; padding: 2px; background: transparent; }"
                                 "QToolButton:hover { background: #333333; }");
    connect(qrCodeButton_, &QToolButton::clicked, this, &MainWindow::showQrCode);

    networkNameLabel_ = new QLabel(statusBar_);
    networkNameLabel_->setToolTip(texts::kNetworkNameHint);
    networkNameLabel_->setVisible(false);
    connect(networkNameLabel_, &QLabel::linkActivated, this,
            [this](const QString& link) { run([&] { service_.OpenWebSite(str(link)); }); });

    startStopButton_ = new QPushButton(statusBar_);
    startStopButton_->setCheckable(true);
    connect(startStopButton_, &QPushButton::clicked, this, [this] { run([this] { service_.ToggleSwitch(); }); });

    auto* bar = new QHBoxLayout(statusBar_);
    bar->setContentsMargins(10, 6, 10, 6);
    bar->addWidget(statusLabel_);
    bar->addWidget(qrCodeButton_);
    bar->addWidget(networkNameLabel_);
    bar->addStretch(1);
    bar->addWidget(maker);
    bar->addWidget(startStopButton_);

    copyMenu_ = new QMenu(this);
    copyMenu_->addAction(texts::kCopyUrl, this, [this] { run([this] { service_.CopyAlbumAddress(); }); });
    copyMenu_->addAction(texts::kShowQrCode, this, &MainWindow::showQrCode);
    const auto showCopyMenu = [this](QWidget* source, const QPoint& at) { copyMenu_->popup(source->mapToGlobal(at)); };
    connect(statusBar_, &QWidget::customContextMenuRequested, this,
            [=, this](const QPoint& at) { showCopyMenu(statusBar_, at); });
    connect(statusLabel_, &QWidget::customContextMenuRequested, this,
            [=, this](const QPoint& at) { showCopyMenu(statusLabel_, at); });
    static_cast<QVBoxLayout*>(layout())->addWidget(statusBar_);
}

void MainWindow::createSections()
{
    albumSection_ = new CollapsibleSection(texts::kSection1, this);
    advancedSection_ = new CollapsibleSection(texts::kSection2, this);
    systemSection_ = new CollapsibleSection(texts::kSection3, this);
    createAlbumManage();
    createAdvancedSettings();
    createSystemOptions();
    nameControls();
    for (int number = 1; number <= 3; ++number) {
        CollapsibleSection* panel = section(number);
        // Only an open section can grow, so any room the window has goes to it.
        static_cast<QVBoxLayout*>(layout())->addWidget(panel, 1);
        connect(panel, &CollapsibleSection::clicked, this, [this, number] { openSection(number); });
        connect(panel, &CollapsibleSection::resized, this, &MainWindow::fitHeight);
    }
}

void MainWindow::createAlbumManage()
{
    QWidget* page = albumSection_;
    // The root is chosen with "..." only (choosing it publishes the album), so
    // the field looks like what it is: a display, not a place to type.
    rootFolderEdit_ = new QLineEdit(page);
    rootFolderEdit_->setReadOnly(true);
    rootFolderEdit_->setPlaceholderText(texts::kRootFolderHint);
    rootFolderEdit_->setToolTip(texts::kRootFolderHint);
    QPalette readOnly = rootFolderEdit_->palette();
    readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
    rootFolderEdit_->setPalette(readOnly);
    chooseFolderButton_ = new QPushButton(texts::kChooseFolder, page);
    chooseFolderButton_->setFixedWidth(32);
    chooseFolderButton_->setToolTip(texts::kRootFolderHint);
    connect(chooseFolderButton_, &QPushButton::clicked, this, [this] { run([this] { service_.ChangeRootFolder(); }); });

    portEdit_ = new QLineEdit(page);
    portEdit_->installEventFilter(this);
    connect(portEdit_, &QLineEdit::textChanged, this, &MainWindow::onPortChanged);
    connect(portEdit_, &QLineEdit::editingFinished, this, &MainWindow::onPortLeft);
    userNameEdit_ = new QLineEdit(page);
    passwordEdit_ = new QLineEdit(page);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    for (QLineEdit* field : {userNameEdit_, passwordEdit_})
        connect(field, &QLineEdit::textEdited, this, &MainWindow::onSettingsEdited);

    activateBox_ = new QCheckBox(texts::kActivate, page);
    connect(activateBox_, &QCheckBox::toggled, this, [this](bool ticked) { run([&] { service_.SetSwitch(ticked); }); });
    authenticationBox_ = new QCheckBox(texts::kRequireAuthentication, page);
    httpsBox_ = new QCheckBox(texts::kUseHttps, page);
    enableLogBox_ = new QCheckBox(texts::kEnableLog, page);
    manageSessionsBox_ = new QCheckBox(texts::kManageSessions, page);
    manageSessionsBox_->setVisible(false);
    for (QCheckBox* box : {authenticationBox_, httpsBox_, enableLogBox_, manageSessionsBox_})
        connect(box, &QCheckBox::toggled, this, &MainWindow::onSettingsEdited);

    logList_ = new QListWidget(page);
    logList_->setUniformItemSizes(true);
    sessionList_ = new QListWidget(page);
    sessionList_->setVisible(false);
    connect(sessionList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        run([&] { service_.EndSession(str(item->text())); });
        showSessionList();
    });

    auto* root = new QHBoxLayout;
    root->addWidget(rootFolderEdit_, 1);
    root->addWidget(chooseFolderButton_);
    auto* form = new QFormLayout;
    form->addRow(labelFor(texts::kRootFolder, rootFolderEdit_), root);
    auto* access = new QHBoxLayout;
    access->addWidget(portEdit_, 1);
    access->addWidget(labelFor(texts::kUsername, userNameEdit_));
    access->addWidget(userNameEdit_, 2);
    access->addWidget(labelFor(texts::kPassword, passwordEdit_));
    access->addWidget(passwordEdit_, 2);
    form->addRow(labelFor(texts::kPort, portEdit_), access);
    auto* boxes = new QHBoxLayout;
    for (QCheckBox* box : {activateBox_, authenticationBox_, httpsBox_, enableLogBox_, manageSessionsBox_})
        boxes->addWidget(box);
    boxes->addStretch(1);
    QVBoxLayout* content = albumSection_->contentLayout();
    content->addLayout(form);
    content->addLayout(boxes);
    content->addWidget(logList_, 1);
    content->addWidget(sessionList_);
}

void MainWindow::createAdvancedSettings()
{
    QWidget* page = advancedSection_;
    albumTitleEdit_ = new QLineEdit(page);
    stageWidthEdit_ = new QLineEdit(page);
    stageHeightEdit_ = new QLineEdit(page);
    intervalEdit_ = new QLineEdit(page);
    for (QLineEdit* field : {albumTitleEdit_, stageWidthEdit_, stageHeightEdit_, intervalEdit_})
        connect(field, &QLineEdit::textEdited, this, &MainWindow::onSettingsEdited);
    zoomChoice_ = falseTrueChoice(page);
    shuffleChoice_ = falseTrueChoice(page);
    fadeChoice_ = falseTrueChoice(page);
    backgroundChoice_ = falseTrueChoice(page);
    backgroundChoice_->setVisible(false);
    // In the order of AlbumPage.
    albumPageChoice_ = new QComboBox(page);
    albumPageChoice_->addItems({texts::kClassicPage, texts::kGalleryPage});
    backgroundColorEdit_ = new QLineEdit(page);
    backgroundColorEdit_->setVisible(false);
    for (QComboBox* box : {zoomChoice_, shuffleChoice_, fadeChoice_, backgroundChoice_, albumPageChoice_})
        connect(box, &QComboBox::currentIndexChanged, this, &MainWindow::onSettingsEdited);
    applyButton_ = new QPushButton(texts::kApply, page);
    connect(applyButton_, &QPushButton::clicked, this, [this] { run([this] { service_.ApplySettings(); }); });

    auto* form = new QFormLayout;
    form->addRow(labelFor(texts::kAlbumTitle, albumTitleEdit_), albumTitleEdit_);
    form->addRow(labelFor(texts::kStageWidth, stageWidthEdit_), stageWidthEdit_);
    form->addRow(labelFor(texts::kStageHeight, stageHeightEdit_), stageHeightEdit_);
    form->addRow(labelFor(texts::kZoom, zoomChoice_), zoomChoice_);
    auto* seconds = new QHBoxLayout;
    seconds->addWidget(intervalEdit_);
    seconds->addWidget(new QLabel(texts::kSeconds, page));
    form->addRow(labelFor(texts::kInterval, intervalEdit_), seconds);
    form->addRow(labelFor(texts::kShuffle, shuffleChoice_), shuffleChoice_);
    form->addRow(labelFor(texts::kFade, fadeChoice_), fadeChoice_);
    form->addRow(labelFor(texts::kAlbumPage, albumPageChoice_), albumPageChoice_);
    QVBoxLayout* content = advancedSection_->contentLayout();
    content->addLayout(form);
    content->addWidget(backgroundChoice_);
    content->addWidget(backgroundColorEdit_);
    content->addStretch(1);
    content->addWidget(applyButton_, 0, Qt::AlignRight);
}

void MainWindow::createSystemOptions()
{
    QWidget* page = systemSection_;
    runAtStartupBox_ = new QCheckBox(texts::kRunAtStartup, page);
    startHiddenBox_ = new QCheckBox(texts::kMinimizeToTray, page);
    activeWhileRunningBox_ = new QCheckBox(texts::kActiveWhileRunning, page);
    openRouterPortBox_ = new QCheckBox(texts::kOpenRouterPort, page);
    connect(runAtStartupBox_, &QCheckBox::toggled, this,
            [this](bool ticked) { run([&] { service_.SetRunAtStartup(ticked); }); });
    connect(openRouterPortBox_, &QCheckBox::toggled, this,
            [this](bool ticked) { run([&] { service_.SetOpenRouterPort(ticked); }); });
    for (QCheckBox* box : {startHiddenBox_, activeWhileRunningBox_})
        connect(box, &QCheckBox::toggled, this, &MainWindow::onSettingsEdited);
    QVBoxLayout* content = systemSection_->contentLayout();
    for (QCheckBox* box : {runAtStartupBox_, startHiddenBox_, activeWhileRunningBox_, openRouterPortBox_})
        content->addWidget(box);
    content->addStretch(1);
}

void MainWindow::nameControls()
{
    const std::pair<QWidget*, const char*> names[] = {
        {statusBar_, "statusBar"},
        {statusLabel_, "statusLabel"},
        {networkNameLabel_, "networkNameLabel"},
        {qrCodeButton_, "qrCodeButton"},
        {startStopButton_, "startStopButton"},
        {albumSection_, "albumSection"},
        {advancedSection_, "advancedSection"},
        {systemSection_, "systemSection"},
        {rootFolderEdit_, "rootFolderEdit"},
        {chooseFolderButton_, "chooseFolderButton"},
        {portEdit_, "portEdit"},
        {userNameEdit_, "userNameEdit"},
        {passwordEdit_, "passwordEdit"},
        {activateBox_, "activateBox"},
        {authenticationBox_, "authenticationBox"},
        {httpsBox_, "httpsBox"},
        {enableLogBox_, "enableLogBox"},
        {manageSessionsBox_, "manageSessionsBox"},
        {logList_, "logList"},
        {sessionList_, "sessionList"},
        {albumTitleEdit_, "albumTitleEdit"},
        {stageWidthEdit_, "stageWidthEdit"},
        {stageHeightEdit_, "stageHeightEdit"},
        {zoomChoice_, "zoomChoice"},
        {intervalEdit_, "intervalEdit"},
        {shuffleChoice_, "shuffleChoice"},
        {fadeChoice_, "fadeChoice"},
        {albumPageChoice_, "albumPageChoice"},
        {backgroundChoice_, "backgroundChoice"},
        {backgroundColorEdit_, "backgroundColorEdit"},
        {applyButton_, "applyButton"},
        {runAtStartupBox_, "runAtStartupBox"},
        {startHiddenBox_, "startHiddenBox"},
        {activeWhileRunningBox_, "activeWhileRunningBox"},
        {openRouterPortBox_, "openRouterPortBox"},
    };
    for (const auto& [control, name] : names)
        control->setObjectName(name);
}

void MainWindow::createTray()
{
    trayIcon_ = new QSystemTrayIcon(AppIcon(), this);
    trayMenu_ = new QMenu(this);
    QAction* restore = trayMenu_->addAction(texts::kTrayDefault, this, &MainWindow::restoreFromTray);
    QFont bold = restore->font();
    bold.setBold(true);
    restore->setFont(bold);
    trayMenu_->setDefaultAction(restore);
    browseItem_ = trayMenu_->addAction(texts::kBrowse, this, [this] { run([this] { service_.OpenAlbumInBrowser(); }); });
    trayMenu_->addAction(texts::kShowQrCode, this, &MainWindow::showQrCode);
    activeItem_ = trayMenu_->addAction(texts::kActiveItem, this, [this] { run([this] { service_.ToggleSwitch(); }); });
    activeItem_->setCheckable(true);
    trayMenu_->addAction(texts::kHelp, this, [this] { run([this] { service_.OpenHelp(); }); });
    trayMenu_->addAction(texts::kAbout, this, [this] { TfrmSplash::Open(this); });
    trayMenu_->addSeparator();
    trayMenu_->addAction(texts::kExit, this, &QWidget::close);
    trayIcon_->setContextMenu(trayMenu_);
    connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Desktop users expect the menu from a single click on the icon, not
        // only from a right click; a double click still restores the window.
        if (reason == QSystemTrayIcon::Trigger) {
            trayMenu_->popup(QCursor::pos());
        } else if (reason == QSystemTrayIcon::DoubleClick) {
            trayMenu_->hide();
            restoreFromTray();
        }
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { trayMenu_->popup(mapToGlobal(at)); });
}

void MainWindow::createTimers()
{
    publishTimer_.setSingleShot(true);
    publishTimer_.setInterval(kPublishDelay);
    connect(&publishTimer_, &QTimer::timeout, this, [this] { service_.PublishAtStartUp(); });
    statusTimer_.setInterval(kStatusInterval);
    connect(&statusTimer_, &QTimer::timeout, this, &MainWindow::onStatusTick);
}

void MainWindow::start(bool hidden)
{
    // Sections 3, then 2, close; section 1 stays open.
    systemSection_->setOpen(false, false);
    advancedSection_->setOpen(false, false);
    albumSection_->setOpen(true, false);
    fitHeight();
    trayIcon_->show();
    publishTimer_.start();
    statusTimer_.start();
    if (hidden && QSystemTrayIcon::isSystemTrayAvailable())
        return;  // only the tray icon: the window shows when restored from it
    if (hidden)
        showMinimized();
    else
        show();
}

// ---- Showing the model ------------------------------------------------------------------------------------

void MainWindow::refresh()
{
    showSettings();
    showSwitch(service_.State());
    showSessionList();
    showStatusLine();
}

void MainWindow::serverStateChanged(ServerState state)
{
    showSwitch(state);
    showSessionList();
    showQrCodeAddress();
}

void MainWindow::onStatusTick()
{
    run([this] { service_.RefreshAlbumAddress(); });
    showStatusLine();
    showQrCodeAddress();
    // Connection threads change the session list; it is shown as it stands.
    showSessionList();
}

void MainWindow::showSettings()
{
    const Settings& f = service_.settings();
    const QSignalBlocker blockers[] = {QSignalBlocker(portEdit_),      QSignalBlocker(userNameEdit_),      QSignalBlocker(passwordEdit_),
                                       QSignalBlocker(albumTitleEdit_),       QSignalBlocker(stageWidthEdit_),      QSignalBlocker(stageHeightEdit_),
                                       QSignalBlocker(intervalEdit_),    QSignalBlocker(zoomChoice_),  QSignalBlocker(backgroundChoice_),
                                       QSignalBlocker(shuffleChoice_),   QSignalBlocker(fadeChoice_),  QSignalBlocker(albumPageChoice_), QSignalBlocker(runAtStartupBox_),
                                       QSignalBlocker(startHiddenBox_),  QSignalBlocker(activeWhileRunningBox_),
                                       QSignalBlocker(openRouterPortBox_), QSignalBlocker(httpsBox_),
                                       QSignalBlocker(authenticationBox_), QSignalBlocker(enableLogBox_),
                                       QSignalBlocker(manageSessionsBox_)};
    rootFolderEdit_->setText(qt(f.album.root));
    portEdit_->setText(qt(f.port));
    userNameEdit_->setText(qt(f.album.username));
    passwordEdit_->setText(qt(f.album.password));
    albumTitleEdit_->setText(qt(f.album.title));
    stageWidthEdit_->setText(qt(f.album.width));
    stageHeightEdit_->setText(qt(f.album.height));
    intervalEdit_->setText(qt(f.album.interval));
    zoomChoice_->setCurrentIndex(f.album.zoom);
    backgroundChoice_->setCurrentIndex(f.album.background);
    shuffleChoice_->setCurrentIndex(f.album.shuffle);
    fadeChoice_->setCurrentIndex(f.album.fade);
    albumPageChoice_->setCurrentIndex(static_cast<int>(f.album.page));
    backgroundColorEdit_->setText(qt(f.album.bgColor));
    authenticationBox_->setChecked(f.album.authentication);
    httpsBox_->setChecked(f.https);
    enableLogBox_->setChecked(f.album.log);
    manageSessionsBox_->setChecked(f.album.manageSessions);
    runAtStartupBox_->setChecked(service_.RunAtStartup());
    startHiddenBox_->setChecked(f.tray);
    activeWhileRunningBox_->setChecked(f.active);
    openRouterPortBox_->setChecked(f.openRouterPort);
}

void MainWindow::onSettingsEdited()
{
    Settings& f = service_.settings();
    f.port = str(portEdit_->text());
    f.album.username = str(userNameEdit_->text());
    f.album.password = str(passwordEdit_->text());
    f.album.title = str(albumTitleEdit_->text());
    f.album.width = str(stageWidthEdit_->text());
    f.album.height = str(stageHeightEdit_->text());
    f.album.interval = str(intervalEdit_->text());
    f.album.zoom = zoomChoice_->currentIndex();
    f.album.background = backgroundChoice_->currentIndex();
    f.album.shuffle = shuffleChoice_->currentIndex();
    f.album.fade = fadeChoice_->currentIndex();
    f.album.page = albumPageChoice_->currentIndex() == 1 ? AlbumPage::Gallery : AlbumPage::Classic;
    f.album.authentication = authenticationBox_->isChecked();
    f.https = httpsBox_->isChecked();
    f.album.log = enableLogBox_->isChecked();
    f.album.manageSessions = manageSessionsBox_->isChecked();
    f.tray = startHiddenBox_->isChecked();
    f.active = activeWhileRunningBox_->isChecked();
    service_.SettingsEdited();
    showQrCodeAddress();  // the album page decides where the code leads
}

void MainWindow::showSwitch(ServerState state)
{
    const SwitchView view = SwitchViewOf(state);
    {
        const QSignalBlocker blocker(activateBox_);
        activateBox_->setChecked(view.switchTicked);
    }
    for (QWidget* control : {static_cast<QWidget*>(portEdit_), static_cast<QWidget*>(authenticationBox_),
                             static_cast<QWidget*>(httpsBox_), static_cast<QWidget*>(enableLogBox_),
                             static_cast<QWidget*>(manageSessionsBox_)})
        control->setEnabled(view.settingsEnabled);
    startStopButton_->setText(qt(view.startStopCaption));
    startStopButton_->setChecked(view.startStopPressed);
    trayIcon_->setToolTip(qt(view.trayHint).left(127));
    activeItem_->setChecked(view.activeItemChecked);
    browseItem_->setEnabled(view.browseEnabled);
}

void MainWindow::showSessionList()
{
    sessionList_->clear();
    for (const std::string& id : service_.SessionList())
        sessionList_->addItem(qt(id));
}

void MainWindow::showStatusLine()
{
    statusLabel_->setText(qt(service_.StatusLine()));
    const std::string byName = service_.SwitchedOn() ? service_.NetworkNameAddress() : std::string();
    networkNameLabel_->setText(byName.empty() ? QString() : QString(texts::kNetworkNameLink).arg(qt(byName).toHtmlEscaped()));
    networkNameLabel_->setVisible(!byName.empty());
}

QrCodePopup* MainWindow::qrCodePopup() const
{
    return qrCodePopup_;
}

void MainWindow::showQrCode()
{
    // The address as it is now, not as the last tick found it.
    run([this] { service_.RefreshAlbumAddress(); });
    showStatusLine();
    const bool opening = !qrCodePopup_;
    if (opening) {
        qrCodePopup_ = new QrCodePopup(this);
        qrCodePopup_->setAttribute(Qt::WA_DeleteOnClose);
    }
    showQrCodeAddress();
    if (opening) {
        // Under the address bar it came from, which stays in view; from the
        // tray, with the window hidden, in the middle of the screen.
        qrCodePopup_->adjustSize();
        const QSize size = qrCodePopup_->size();
        if (isVisible() && !isMinimized())
            qrCodePopup_->move(mapToGlobal(QPoint((width() - size.width()) / 2, statusBar_->height())));
        else if (const QScreen* screen = QGuiApplication::primaryScreen())
            qrCodePopup_->move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    }
    qrCodePopup_->show();
    qrCodePopup_->raise();
    qrCodePopup_->activateWindow();
}

void MainWindow::showQrCodeAddress()
{
    // An open code follows the address, the album page and the switch.
    if (qrCodePopup_)
        run([this] { qrCodePopup_->showAddress(service_.GalleryAddress(), service_.SwitchedOn()); });
}

void MainWindow::addLogLines(const QStringList& lines)
{
    logList_->addItems(lines);
    const int surplus = logList_->count() - kMaxLogLines;
    for (int i = 0; i < surplus; ++i)
        delete logList_->takeItem(0);
    logList_->setCurrentRow(logList_->count() - 1);
}

// ---- Sections, tray, port field ------------------------------------------------------------------------------

void MainWindow::openSection(int number)
{
    // Once a section has opened, the other two close one after the other:
    // after section 1, 2 then 3; after 2, 1 then 3; after 3, 2 then 1.
    static constexpr int kClosingOrder[3][2] = {{2, 3}, {1, 3}, {2, 1}};
    CollapsibleSection* opening = section(number);
    CollapsibleSection* first = section(kClosingOrder[number - 1][0]);
    CollapsibleSection* second = section(kClosingOrder[number - 1][1]);
    QObject::connect(opening, &CollapsibleSection::opened, first, [=] { first->setOpen(false); },
                     Qt::SingleShotConnection);
    QObject::connect(first, &CollapsibleSection::closed, second, [=] { second->setOpen(false); },
                     Qt::SingleShotConnection);
    opening->setOpen(true);
}

void MainWindow::fitHeight()
{
    // The window is as tall as its sections need and no taller: a section
    // that closes gives its height back instead of leaving an empty area.
    layout()->activate();
    resize(QWidget::width(), minimumHeight());
}

void MainWindow::restoreFromTray()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::onPortChanged()
{
    // The fields still hold the text before this change.
    const std::string digits = PortTextAfterChange(str(portEdit_->text()), service_.settings().port);
    if (digits != str(portEdit_->text()))
        portEdit_->setText(qt(digits));  // the second change finds nothing to drop
    onSettingsEdited();
}

void MainWindow::onPortLeft()
{
    const std::string text = PortTextOnExit(str(portEdit_->text()));
    if (text != str(portEdit_->text()))
        portEdit_->setText(qt(text));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == portEdit_ && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        // Only characters are filtered: keys that move or select pass.
        if (typed.size() == 1 && typed[0].unicode() < 128 && (typed[0].isPrint() || typed[0] == QChar(8)))
            return !PortKeyAccepted(static_cast<char>(typed[0].unicode()));
        return typed.size() == 1 && typed[0].isPrint();
    }
    if (watched == portEdit_ && event->type() == QEvent::FocusOut)
        onPortLeft();
    if (watched == statusLabel_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        run([this] { service_.OpenAlbumInBrowser(); });
    return QWidget::eventFilter(watched, event);
}

// ---- Window events --------------------------------------------------------------------------------------------

bool MainWindow::event(QEvent* event)
{
    // The title bar's help button opens the help file, as "Help" does.
    if (event->type() == QEvent::EnterWhatsThisMode) {
        QWhatsThis::leaveWhatsThisMode();
        run([this] { service_.OpenHelp(); });
        return true;
    }
    return QWidget::event(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    run([this] { service_.SwitchOnIfWanted(); });
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Minimised, the window leaves the taskbar: only the tray icon remains.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && QSystemTrayIcon::isSystemTrayAvailable())
        QTimer::singleShot(0, this, &QWidget::hide);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!closed_) {
        closed_ = true;
        statusTimer_.stop();
        run([this] { service_.Close(); });
        trayIcon_->hide();
    }
    event->accept();
    QApplication::quit();
}

void MainWindow::run(const std::function<void()>& operation)
{
    service_.RunReportingErrors(operation);
}

}  // namespace lumarind
