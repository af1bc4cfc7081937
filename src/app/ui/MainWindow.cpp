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
#include <QVBoxLayout>
#include <QWhatsThis>

#include "app/AppTexts.h"
#include "app/PortField.h"
#include "app/ui/AppIcon.h"
#include "app/ui/CollapsibleSection.h"
#include "app/ui/LogPump.h"
#include "app/ui/TfrmSplash.h"
#include "app/ui/UiTexts.h"

namespace lumarind {

namespace texts = ui_texts;

namespace {

constexpr int kWindowWidth = 500;
constexpr int kStatusInterval = 1000;
constexpr int kPublishDelay = 10;

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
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

MainWindow::MainWindow(TfmHTTPServerMain& main, LogPump& logPump)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint),
      main_(main)
{
    setWindowTitle(texts::kCaption);
    setWindowIcon(AppIcon());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    createBlackPanel();
    createSections();
    createTray();
    createTimers();
    connect(&logPump, &LogPump::linesArrived, this, &MainWindow::addLogLines);
    showFields();
    showSwitchState();
    // Only a starting width: the user may widen the window to read long log lines.
    resize(kWindowWidth, QWidget::height());
}

MainWindow::~MainWindow() = default;

CollapsibleSection* MainWindow::section(int number) const
{
    return number == 1 ? suiPanel1 : number == 2 ? suiPanel2 : suiPanel3;
}

// ---- Creation -------------------------------------------------------------------------------------------

void MainWindow::createBlackPanel()
{
    TheBlackPanel = new QFrame(this);
    TheBlackPanel->setObjectName("TheBlackPanel");
    TheBlackPanel->setStyleSheet("QFrame#TheBlackPanel { background: black; }");
    TheBlackPanel->setToolTip(texts::kBarHint);
    TheBlackPanel->setContextMenuPolicy(Qt::CustomContextMenu);

    LTimeActive = new QLabel(TheBlackPanel);
    LTimeActive->setObjectName("LTimeActive");
    LTimeActive->setStyleSheet("color: #33dd33; font-weight: bold;");
    LTimeActive->setCursor(Qt::PointingHandCursor);
    LTimeActive->setContextMenuPolicy(Qt::CustomContextMenu);
    LTimeActive->installEventFilter(this);

    auto* maker = new QLabel(QString("<a style=\"color:#9ab8e8\" href=\"%1\">%2</a>")
                                 .arg(qt(std::string(app_texts::kMakerSite)), texts::kMakerLink),
                             TheBlackPanel);
    connect(maker, &QLabel::linkActivated, this,
            [this](const QString& link) { run([&] { main_.OpenWebSite(str(link)); }); });

    BStartStop = new QPushButton(TheBlackPanel);
    BStartStop->setObjectName("BStartStop");
    BStartStop->setCheckable(true);
    connect(BStartStop, &QPushButton::clicked, this, [this] { run([this] { main_.aaaa1Click(); }); showSwitchState(); });

    auto* bar = new QHBoxLayout(TheBlackPanel);
    bar->setContentsMargins(10, 6, 10, 6);
    bar->addWidget(LTimeActive, 1);
    bar->addWidget(maker);
    bar->addWidget(BStartStop);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(texts::kCopyUrl, this, [this] { run([this] { main_.CopyURL1Click(); }); });
    const auto showCopyMenu = [this](QWidget* source, const QPoint& at) { PopupMenu1->popup(source->mapToGlobal(at)); };
    connect(TheBlackPanel, &QWidget::customContextMenuRequested, this,
            [=, this](const QPoint& at) { showCopyMenu(TheBlackPanel, at); });
    connect(LTimeActive, &QWidget::customContextMenuRequested, this,
            [=, this](const QPoint& at) { showCopyMenu(LTimeActive, at); });
    static_cast<QVBoxLayout*>(layout())->addWidget(TheBlackPanel);
}

void MainWindow::createSections()
{
    suiPanel1 = new CollapsibleSection(texts::kSection1, this);
    suiPanel2 = new CollapsibleSection(texts::kSection2, this);
    suiPanel3 = new CollapsibleSection(texts::kSection3, this);
    createAlbumManage();
    createAdvancedSettings();
    createSystemOptions();
    nameControls();
    for (int number = 1; number <= 3; ++number) {
        CollapsibleSection* panel = section(number);
        panel->setObjectName(QString("suiPanel%1").arg(number));
        // Only an open section can grow, so any room the window has goes to it.
        static_cast<QVBoxLayout*>(layout())->addWidget(panel, 1);
        connect(panel, &CollapsibleSection::clicked, this, [this, number] { openSection(number); });
        connect(panel, &CollapsibleSection::resized, this, &MainWindow::fitHeight);
    }
}

void MainWindow::createAlbumManage()
{
    QWidget* page = suiPanel1;
    // The root is chosen with "..." only (choosing it publishes the album), so
    // the field looks like what it is: a display, not a place to type.
    edRoot = new QLineEdit(page);
    edRoot->setReadOnly(true);
    edRoot->setPlaceholderText(texts::kRootFolderHint);
    edRoot->setToolTip(texts::kRootFolderHint);
    QPalette readOnly = edRoot->palette();
    readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
    edRoot->setPalette(readOnly);
    BOutFile = new QPushButton(texts::kChooseFolder, page);
    BOutFile->setFixedWidth(32);
    BOutFile->setToolTip(texts::kRootFolderHint);
    connect(BOutFile, &QPushButton::clicked, this, [this] {
        run([this] { main_.publisher().BOutFileClick(); });
        main_.FieldsChanged();
        showFields();
        showSwitchState();
    });

    edPort = new QLineEdit(page);
    edPort->installEventFilter(this);
    connect(edPort, &QLineEdit::textChanged, this, &MainWindow::suitempedPortChange);
    connect(edPort, &QLineEdit::editingFinished, this, &MainWindow::suitempedPortExit);
    Edit1 = new QLineEdit(page);
    Edit2 = new QLineEdit(page);
    Edit2->setEchoMode(QLineEdit::Password);
    for (QLineEdit* field : {Edit1, Edit2})
        connect(field, &QLineEdit::textEdited, this, &MainWindow::fieldsEdited);

    cbActive = new QCheckBox(texts::kActivate, page);
    connect(cbActive, &QCheckBox::toggled, this, [this](bool ticked) {
        run([&] { main_.SetActiveBox(ticked); });
        showSwitchState();
    });
    cbAuthentication = new QCheckBox(texts::kRequireAuthentication, page);
    cbEnableLog = new QCheckBox(texts::kEnableLog, page);
    cbManageSessions = new QCheckBox(texts::kManageSessions, page);
    cbManageSessions->setVisible(false);
    for (QCheckBox* box : {cbAuthentication, cbEnableLog, cbManageSessions})
        connect(box, &QCheckBox::toggled, this, &MainWindow::fieldsEdited);

    lbLog = new QListWidget(page);
    lbLog->setUniformItemSizes(true);
    lbSessionList = new QListWidget(page);
    lbSessionList->setVisible(false);
    connect(lbSessionList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        run([&] { main_.suitemplbSessionListDblClick(str(item->text())); });
        showSwitchState();
    });

    auto* root = new QHBoxLayout;
    root->addWidget(edRoot, 1);
    root->addWidget(BOutFile);
    auto* form = new QFormLayout;
    form->addRow(labelFor(texts::kRootFolder, edRoot), root);
    auto* access = new QHBoxLayout;
    access->addWidget(edPort, 1);
    access->addWidget(labelFor(texts::kUsername, Edit1));
    access->addWidget(Edit1, 2);
    access->addWidget(labelFor(texts::kPassword, Edit2));
    access->addWidget(Edit2, 2);
    form->addRow(labelFor(texts::kPort, edPort), access);
    auto* boxes = new QHBoxLayout;
    for (QCheckBox* box : {cbActive, cbAuthentication, cbEnableLog, cbManageSessions})
        boxes->addWidget(box);
    boxes->addStretch(1);
    QVBoxLayout* content = suiPanel1->contentLayout();
    content->addLayout(form);
    content->addLayout(boxes);
    content->addWidget(lbLog, 1);
    content->addWidget(lbSessionList);
}

void MainWindow::createAdvancedSettings()
{
    QWidget* page = suiPanel2;
    title = new QLineEdit(page);
    width = new QLineEdit(page);
    height = new QLineEdit(page);
    interval = new QLineEdit(page);
    for (QLineEdit* field : {title, width, height, interval})
        connect(field, &QLineEdit::textEdited, this, &MainWindow::fieldsEdited);
    ComboBox1 = falseTrueChoice(page);
    ComboBox3 = falseTrueChoice(page);
    ComboBox4 = falseTrueChoice(page);
    ComboBox2 = falseTrueChoice(page);
    ComboBox2->setVisible(false);
    color = new QLineEdit(page);
    color->setVisible(false);
    for (QComboBox* box : {ComboBox1, ComboBox3, ComboBox4, ComboBox2})
        connect(box, &QComboBox::currentIndexChanged, this, &MainWindow::fieldsEdited);
    OkBtn = new QPushButton(texts::kApply, page);
    connect(OkBtn, &QPushButton::clicked, this, [this] { run([this] { main_.publisher().OkBtnClick(); }); });

    auto* form = new QFormLayout;
    form->addRow(labelFor(texts::kAlbumTitle, title), title);
    form->addRow(labelFor(texts::kStageWidth, width), width);
    form->addRow(labelFor(texts::kStageHeight, height), height);
    form->addRow(labelFor(texts::kZoom, ComboBox1), ComboBox1);
    auto* seconds = new QHBoxLayout;
    seconds->addWidget(interval);
    seconds->addWidget(new QLabel(texts::kSeconds, page));
    form->addRow(labelFor(texts::kInterval, interval), seconds);
    form->addRow(labelFor(texts::kShuffle, ComboBox3), ComboBox3);
    form->addRow(labelFor(texts::kFade, ComboBox4), ComboBox4);
    QVBoxLayout* content = suiPanel2->contentLayout();
    content->addLayout(form);
    content->addWidget(ComboBox2);
    content->addWidget(color);
    content->addStretch(1);
    content->addWidget(OkBtn, 0, Qt::AlignRight);
}

void MainWindow::createSystemOptions()
{
    QWidget* page = suiPanel3;
    CheckBox15 = new QCheckBox(texts::kRunAtStartup, page);
    CheckBox16 = new QCheckBox(texts::kMinimizeToTray, page);
    CheckBox11 = new QCheckBox(texts::kActiveWhileRunning, page);
    connect(CheckBox15, &QCheckBox::toggled, this, [this](bool ticked) {
        run([&] { main_.CheckBox15Click(ticked); });
        // After a refused change the box shows what the next login will do.
        const QSignalBlocker blocker(CheckBox15);
        CheckBox15->setChecked(main_.RunAtStartup());
    });
    for (QCheckBox* box : {CheckBox16, CheckBox11})
        connect(box, &QCheckBox::toggled, this, &MainWindow::fieldsEdited);
    QVBoxLayout* content = suiPanel3->contentLayout();
    for (QCheckBox* box : {CheckBox15, CheckBox16, CheckBox11})
        content->addWidget(box);
    content->addStretch(1);
}

void MainWindow::nameControls()
{
    const std::pair<QWidget*, const char*> names[] = {
        {edRoot, "edRoot"},       {BOutFile, "BOutFile"},       {edPort, "edPort"},
        {Edit1, "Edit1"},         {Edit2, "Edit2"},             {cbActive, "cbActive"},
        {cbAuthentication, "cbAuthentication"}, {cbEnableLog, "cbEnableLog"},
        {cbManageSessions, "cbManageSessions"}, {lbLog, "lbLog"}, {lbSessionList, "lbSessionList"},
        {title, "title"},         {width, "width"},             {height, "height"},
        {ComboBox1, "ComboBox1"}, {interval, "interval"},       {ComboBox3, "ComboBox3"},
        {ComboBox4, "ComboBox4"}, {ComboBox2, "ComboBox2"},     {color, "color"},
        {OkBtn, "OkBtn"},         {CheckBox15, "CheckBox15"},   {CheckBox16, "CheckBox16"},
        {CheckBox11, "CheckBox11"}};
    for (const auto& [control, name] : names)
        control->setObjectName(name);
}

void MainWindow::createTray()
{
    TrayIcon1 = new QSystemTrayIcon(AppIcon(), this);
    PopupMenu2 = new QMenu(this);
    QAction* restore = PopupMenu2->addAction(texts::kTrayDefault, this, &MainWindow::restoreFromTray);
    QFont bold = restore->font();
    bold.setBold(true);
    restore->setFont(bold);
    PopupMenu2->setDefaultAction(restore);
    Browe1 = PopupMenu2->addAction(texts::kBrowse, this, [this] { run([this] { main_.LTimeActiveClick(); }); });
    aaaa1 = PopupMenu2->addAction(texts::kActiveItem, this, [this] {
        run([this] { main_.aaaa1Click(); });
        showSwitchState();
    });
    aaaa1->setCheckable(true);
    PopupMenu2->addAction(texts::kHelp, this, [this] { run([this] { main_.Help1Click(); }); });
    PopupMenu2->addAction(texts::kAbout, this, [this] { TfrmSplash::Open(this); });
    PopupMenu2->addSeparator();
    PopupMenu2->addAction(texts::kExit, this, &QWidget::close);
    TrayIcon1->setContextMenu(PopupMenu2);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Desktop users expect the menu from a single click on the icon, not
        // only from a right click; a double click still restores the window.
        if (reason == QSystemTrayIcon::Trigger) {
            PopupMenu2->popup(QCursor::pos());
        } else if (reason == QSystemTrayIcon::DoubleClick) {
            PopupMenu2->hide();
            restoreFromTray();
        }
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(mapToGlobal(at)); });
}

void MainWindow::createTimers()
{
    Timer1.setSingleShot(true);
    Timer1.setInterval(kPublishDelay);
    connect(&Timer1, &QTimer::timeout, this, [this] { main_.Timer1Timer(); });
    Timer2.setInterval(kStatusInterval);
    connect(&Timer2, &QTimer::timeout, this, [this] {
        run([this] { main_.Timer2Timer(); });
        showStatusLine();
        showSwitchState();
    });
}

void MainWindow::start(bool minimized)
{
    // Sections 3, then 2, close; section 1 stays open.
    suiPanel3->setOpen(false, false);
    suiPanel2->setOpen(false, false);
    suiPanel1->setOpen(true, false);
    fitHeight();
    TrayIcon1->show();
    Timer1.start();
    Timer2.start();
    if (minimized && QSystemTrayIcon::isSystemTrayAvailable())
        return;  // only the tray icon: the window shows when restored from it
    if (minimized)
        showMinimized();
    else
        show();
}

// ---- Showing the model ------------------------------------------------------------------------------------

void MainWindow::refresh()
{
    showFields();
    showSwitchState();
    showStatusLine();
}

void MainWindow::showFields()
{
    const Settings& f = main_.fields();
    const QSignalBlocker blockers[] = {QSignalBlocker(edPort),      QSignalBlocker(Edit1),      QSignalBlocker(Edit2),
                                       QSignalBlocker(title),       QSignalBlocker(width),      QSignalBlocker(height),
                                       QSignalBlocker(interval),    QSignalBlocker(ComboBox1),  QSignalBlocker(ComboBox2),
                                       QSignalBlocker(ComboBox3),   QSignalBlocker(ComboBox4),  QSignalBlocker(CheckBox15),
                                       QSignalBlocker(CheckBox16),  QSignalBlocker(CheckBox11),
                                       QSignalBlocker(cbAuthentication), QSignalBlocker(cbEnableLog),
                                       QSignalBlocker(cbManageSessions)};
    edRoot->setText(qt(f.album.root));
    edPort->setText(qt(f.port));
    Edit1->setText(qt(f.album.username));
    Edit2->setText(qt(f.album.password));
    title->setText(qt(f.album.title));
    width->setText(qt(f.album.width));
    height->setText(qt(f.album.height));
    interval->setText(qt(f.album.interval));
    ComboBox1->setCurrentIndex(f.album.zoom);
    ComboBox2->setCurrentIndex(f.album.background);
    ComboBox3->setCurrentIndex(f.album.shuffle);
    ComboBox4->setCurrentIndex(f.album.fade);
    color->setText(qt(f.album.bgColor));
    cbAuthentication->setChecked(f.album.authentication);
    cbEnableLog->setChecked(f.album.log);
    cbManageSessions->setChecked(f.album.manageSessions);
    CheckBox15->setChecked(main_.RunAtStartup());
    CheckBox16->setChecked(f.tray);
    CheckBox11->setChecked(f.active);
}

void MainWindow::fieldsEdited()
{
    Settings& f = main_.fields();
    f.port = str(edPort->text());
    f.album.username = str(Edit1->text());
    f.album.password = str(Edit2->text());
    f.album.title = str(title->text());
    f.album.width = str(width->text());
    f.album.height = str(height->text());
    f.album.interval = str(interval->text());
    f.album.zoom = ComboBox1->currentIndex();
    f.album.background = ComboBox2->currentIndex();
    f.album.shuffle = ComboBox3->currentIndex();
    f.album.fade = ComboBox4->currentIndex();
    f.album.authentication = cbAuthentication->isChecked();
    f.album.log = cbEnableLog->isChecked();
    f.album.manageSessions = cbManageSessions->isChecked();
    f.tray = CheckBox16->isChecked();
    f.active = CheckBox11->isChecked();
    main_.FieldsChanged();
}

void MainWindow::showSwitchState()
{
    const SwitchState& state = main_.switchState();
    {
        const QSignalBlocker blocker(cbActive);
        cbActive->setChecked(state.cbActive);
    }
    for (QWidget* control : {static_cast<QWidget*>(edPort), static_cast<QWidget*>(cbAuthentication),
                             static_cast<QWidget*>(cbEnableLog), static_cast<QWidget*>(cbManageSessions)})
        control->setEnabled(state.controlsEnabled);
    BStartStop->setText(qt(state.startStopCaption));
    BStartStop->setChecked(state.startStopDown);
    TrayIcon1->setToolTip(qt(state.trayHint).left(127));
    aaaa1->setChecked(state.activeItemChecked);
    Browe1->setEnabled(state.browseEnabled);
    lbSessionList->clear();
    for (const std::string& id : main_.SessionList())
        lbSessionList->addItem(qt(id));
}

void MainWindow::showStatusLine()
{
    LTimeActive->setText(qt(main_.StatusLine()));
}

void MainWindow::addLogLines(const QStringList& lines)
{
    lbLog->addItems(lines);
    const int surplus = lbLog->count() - kMaxLogLines;
    for (int i = 0; i < surplus; ++i)
        delete lbLog->takeItem(0);
    lbLog->setCurrentRow(lbLog->count() - 1);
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

void MainWindow::suitempedPortChange()
{
    // The fields still hold the text before this change.
    const std::string digits = PortTextAfterChange(str(edPort->text()), main_.fields().port);
    if (digits != str(edPort->text()))
        edPort->setText(qt(digits));  // the second change finds nothing to drop
    fieldsEdited();
}

void MainWindow::suitempedPortExit()
{
    const std::string text = PortTextOnExit(str(edPort->text()));
    if (text != str(edPort->text()))
        edPort->setText(qt(text));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edPort && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        // Only characters are filtered: keys that move or select pass.
        if (typed.size() == 1 && typed[0].unicode() < 128 && (typed[0].isPrint() || typed[0] == QChar(8)))
            return !PortKeyAccepted(static_cast<char>(typed[0].unicode()));
        return typed.size() == 1 && typed[0].isPrint();
    }
    if (watched == edPort && event->type() == QEvent::FocusOut)
        suitempedPortExit();
    if (watched == LTimeActive && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        run([this] { main_.LTimeActiveClick(); });
    return QWidget::eventFilter(watched, event);
}

// ---- Window events --------------------------------------------------------------------------------------------

bool MainWindow::event(QEvent* event)
{
    // The title bar's help button (suiForm1TitleBarHelpBtnClick) opens the help file, as "Help" does.
    if (event->type() == QEvent::EnterWhatsThisMode) {
        QWhatsThis::leaveWhatsThisMode();
        run([this] { main_.Help1Click(); });
        return true;
    }
    return QWidget::event(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    run([this] { main_.FormShow(); });
    showSwitchState();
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
        Timer2.stop();
        run([this] { main_.FormCloseQuery(); });
        TrayIcon1->hide();
    }
    event->accept();
    QApplication::quit();
}

void MainWindow::run(const std::function<void()>& handler)
{
    main_.Handle(handler);
}

}  // namespace lumarind
