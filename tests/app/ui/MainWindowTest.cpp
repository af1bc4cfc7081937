/*
 * Drives the main window over the fixture's album service and checks both directions: widgets,
 * tray menu and tray tool tip must show the service's state, and edits in the window must land in
 * service.settings() or switch the HTTP server. Tests click and type through QTest. Results that
 * arrive later, through the log pump, the section animation, the fake router or the network
 * responder, are polled with QTest::qWaitFor and a timeout. Port "0" is set before each start so
 * the server binds a port the system picks, read back from Bindings() where a test needs it.
 */
#include "app/ui/MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "AvahiResponder.h"
#include "FakeUpnpRouter.h"
#include "TempDir.h"
#include "WindowFixture.h"
#include "app/ui/CollapsibleSection.h"
#include "app/ui/LogPump.h"
#include "app/ui/QtUserInterface.h"

namespace lumarind {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

class MainWindowTest : public test::WindowFixture {
protected:
    static bool settled(CollapsibleSection* section, bool open)
    {
        // A section counts as settled only when its open flag and its height agree: open means
        // exactly 360 pixels, and closed means just the caption's height. A section still
        // animating, say at 345 on its way to 360, is neither.
        return section->isOpen() == open && section->height() == (open ? 360 : section->captionHeight());
    }
};

TEST_F(MainWindowTest, CaptionsAndDesignTimeState)
{
    EXPECT_EQ(window.windowTitle(), "Lumarind");
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(find<QPushButton>("startStopButton")->text(), "Active");
    EXPECT_FALSE(find<QPushButton>("startStopButton")->isChecked());
    EXPECT_EQ(find<QLineEdit>("portEdit")->text(), "8080");
    EXPECT_TRUE(find<QLineEdit>("rootFolderEdit")->isReadOnly());
    EXPECT_EQ(find<QLineEdit>("passwordEdit")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(find<QCheckBox>("manageSessionsBox")->isVisibleTo(&window));
    EXPECT_FALSE(find<QListWidget>("sessionList")->isVisibleTo(&window));
    EXPECT_TRUE(find<QCheckBox>("enableLogBox")->isChecked());
    EXPECT_EQ(find<QComboBox>("zoomChoice")->currentText(), "True");
    EXPECT_EQ(find<QComboBox>("shuffleChoice")->currentText(), "False");
    EXPECT_EQ(find<QLineEdit>("albumTitleEdit")->text(), "Lumarind");
    // Each checkbox is found by object name and its caption is compared exactly, including the
    // ampersand that marks the mnemonic.
    const std::pair<const char*, const char*> captions[] = {
        {"activateBox", "&Activate"}, {"authenticationBox", "Require authentication"}, {"httpsBox", "Use HTTPS"},
        {"runAtStartupBox", "Run at desktop startup"}, {"startHiddenBox", "Minimize to system tray while running"},
        {"activeWhileRunningBox", "Active the album server while running"},
        {"openRouterPortBox", "Open the port on my router"}};
    for (const auto& [name, caption] : captions)
        EXPECT_EQ(find<QCheckBox>(name)->text(), caption);

    QStringList items;
    // Separators are written as "-" so the menu's whole order, separators included, compares as
    // one list.
    for (QAction* action : window.trayMenu()->actions())
        items << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(items, (QStringList{"Lumarind", "Browse", "Show QR code", "Active", "Help", "A&bout", "-", "E&xit"}));
    EXPECT_EQ(window.trayMenu()->defaultAction()->text(), "Lumarind");
    // Actions are addressed by position, so these checks rely on the order checked just above: 1
    // is Browse, 2 is Show QR code and 3 is Active.
    EXPECT_FALSE(window.trayMenu()->actions()[1]->isEnabled()) << "Browse, while the server is off";
    EXPECT_TRUE(window.trayMenu()->actions()[2]->isEnabled()) << "the code, whatever the switch";
    EXPECT_TRUE(window.trayMenu()->actions()[3]->isCheckable());
    EXPECT_FALSE(window.trayMenu()->actions()[3]->isChecked());
    items.clear();
    for (QAction* action : window.copyMenu()->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{"Copy this URL", "Show QR code"}));
    EXPECT_EQ(window.trayIcon()->toolTip(), "Lumarind - Inactive");
}

TEST_F(MainWindowTest, TheAlbumPageChoiceSetsWhatTheAddressOpens)
{
    auto* choice = find<QComboBox>("albumPageChoice");
    // Choosing a page writes the setting at once, with no apply step; both directions are checked
    // so a value left over from before cannot pass.
    EXPECT_EQ(choice->currentText(), "Classic");
    choice->setCurrentText("Gallery");
    EXPECT_EQ(service.settings().album.page, AlbumPage::Gallery);
    choice->setCurrentText("Classic");
    EXPECT_EQ(service.settings().album.page, AlbumPage::Classic);
}

TEST_F(MainWindowTest, SectionsOpenOneAtATimeIn15PixelSteps)
{
    // Sections are numbered from 1, and at the start only the first is open.
    CollapsibleSection* panels[] = {window.section(1), window.section(2), window.section(3)};
    EXPECT_TRUE(settled(panels[0], true));
    EXPECT_TRUE(settled(panels[1], false));
    EXPECT_TRUE(settled(panels[2], false));

    std::vector<int> closing;
    // Each closed signal is recorded in arrival order, to check which sections report closing and
    // in what sequence.
    QObject::connect(panels[0], &CollapsibleSection::closed, [&] { closing.push_back(1); });
    QObject::connect(panels[1], &CollapsibleSection::closed, [&] { closing.push_back(2); });
    const int start = panels[2]->height();
    // Clicking section 3's caption opens it, and this must close the section that is open.
    QTest::mouseClick(panels[2]->findChild<QPushButton*>("sectionCaption"), Qt::LeftButton);
    QTest::qWait(15);
    // After a short wait the animation has taken a whole number of 15-pixel steps, so the height
    // change must divide by 15.
    EXPECT_EQ((panels[2]->height() - start) % 15, 0) << "steps of 15 pixels";
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(panels[2], true) && settled(panels[0], false); }, 10000));
    EXPECT_TRUE(settled(panels[1], false));
    // Both other sections report closed, section 2 first, although the checks above show only
    // section 1 was open.
    EXPECT_EQ(closing, (std::vector<int>{2, 1})) << "after section 3: section 2, then section 1";
}

TEST_F(MainWindowTest, ThePortFieldTakesDigitsOnlyAndFallsBackTo8080)
{
    auto* port = find<QLineEdit>("portEdit");
    port->clear();
    // Non-digits are dropped as they are typed: of "8a0-8 x0" only 8, 0, 8 and 0 are kept, which
    // gives 8080.
    QTest::keyClicks(port, "8a0-8 x0");
    EXPECT_EQ(port->text(), "8080");
    // Setting the whole text goes through the same filter and keeps 1, 2 and 3; the settings then
    // store the filtered text.
    port->setText("12ab3");  // as a paste does
    EXPECT_EQ(port->text(), "123");
    EXPECT_EQ(service.settings().port, "123");
    port->clear();
    // An empty field gets 8080 back when editing ends. The signal is invoked directly because the
    // test never moves the focus.
    QMetaObject::invokeMethod(port, "editingFinished");
    EXPECT_EQ(port->text(), "8080");
}

TEST_F(MainWindowTest, ThePortFieldRefusesANumberAbove65535)
{
    auto* port = find<QLineEdit>("portEdit");
    port->clear();
    // Keys that would push the value past 65535 are refused one by one: 7, 0, 0, 0 give 7000; the
    // next 0 would make 70000 and the 1 would make 70001, so both are dropped.
    QTest::keyClicks(port, "700001");
    EXPECT_EQ(port->text(), "7000") << "the digits that would pass 65535 are not taken";
    // A pasted value over the limit is refused whole, which leaves both the field and the stored
    // setting at 7000.
    port->setText("104733");  // as a paste does
    EXPECT_EQ(port->text(), "7000");
    EXPECT_EQ(service.settings().port, "7000");
    // 65535 itself is accepted as the largest value.
    port->setText("65535");
    EXPECT_EQ(service.settings().port, "65535");
}

TEST_F(MainWindowTest, TheStartButtonSwitchesAndTheWindowFollows)
{
    find<QLineEdit>("portEdit")->setText("0");
    QTest::mouseClick(find<QPushButton>("startStopButton"), Qt::LeftButton);
    // One click switches the server on before the click returns. While serving, the button reads
    // Inactive, settings such as the port and the log switch are disabled, Browse is enabled and
    // the tray reads Active.
    ASSERT_TRUE(service.HTTPServer().Active());
    EXPECT_EQ(find<QPushButton>("startStopButton")->text(), "Inactive");
    EXPECT_TRUE(find<QPushButton>("startStopButton")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("activateBox")->isChecked());
    EXPECT_FALSE(find<QLineEdit>("portEdit")->isEnabled());
    EXPECT_FALSE(find<QCheckBox>("enableLogBox")->isEnabled());
    EXPECT_TRUE(window.trayMenu()->actions()[1]->isEnabled());
    EXPECT_TRUE(window.trayMenu()->actions()[3]->isChecked());
    EXPECT_EQ(window.trayIcon()->toolTip(), "Lumarind - Active");
    auto* log = find<QListWidget>("logList");
    // Log lines reach the list through the pump later, so the test waits for the first one; the
    // list keeps its newest line selected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->count() == 1; }, 10000));
    EXPECT_TRUE(log->item(0)->text().startsWith("Listening for HTTP connections on 0.0.0.0:"));
    EXPECT_EQ(log->currentRow(), 0);

    // Unchecking the activate box stops the server just as the button does, and the log gets a
    // second line.
    find<QCheckBox>("activateBox")->setChecked(false);
    EXPECT_FALSE(service.HTTPServer().Active());
    EXPECT_EQ(find<QPushButton>("startStopButton")->text(), "Active");
    EXPECT_TRUE(find<QLineEdit>("portEdit")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->count() == 2; }, 10000));
    EXPECT_EQ(log->item(1)->text(), "Stop listening.");
}

TEST_F(MainWindowTest, UseHttpsMakesTheServedAddressHttpsAndRestsWhileServing)
{
    auto* https = find<QCheckBox>("httpsBox");
    EXPECT_FALSE(https->isChecked());
    // The HTTPS setting is stored as soon as the box changes.
    https->setChecked(true);
    EXPECT_TRUE(service.settings().https);
    find<QLineEdit>("portEdit")->setText("0");
    QTest::mouseClick(find<QPushButton>("startStopButton"), Qt::LeftButton);
    ASSERT_TRUE(service.HTTPServer().Active());
    // The box can change only while the server is off: it is disabled now and enabled again after
    // the stop below.
    EXPECT_FALSE(https->isEnabled());
    // The album address is refreshed first so that the status line is built from the current
    // address.
    service.RefreshAlbumAddress();
    EXPECT_EQ(service.StatusLine(), "Run at https://" + service.AlbumAddress());
    // The certificate is written into the fixture's folder, beside the settings file vellisto.ini.
    EXPECT_TRUE(std::filesystem::exists(dir / "lumarind-certificate.pem")) << "beside the settings file";
    find<QCheckBox>("activateBox")->setChecked(false);
    EXPECT_TRUE(https->isEnabled());
}

TEST_F(MainWindowTest, TheRouterBoxOpensThePortWhileServingAndTheBlackBarSaysWhere)
{
    test::FakeUpnpRouter router;
    // The service is pointed at the fake router's description, so its mapping requests go to the
    // fake.
    service.SetRouterTarget(RouterTarget::Fakes(router.DescriptionUrl(), ""));
    auto* box = find<QCheckBox>("openRouterPortBox");
    EXPECT_TRUE(window.section(3)->isAncestorOf(box));
    EXPECT_FALSE(box->isChecked());
    find<QLineEdit>("portEdit")->setText("0");
    QTest::mouseClick(find<QPushButton>("startStopButton"), Qt::LeftButton);
    ASSERT_TRUE(service.HTTPServer().Active());
    // This is the port the server actually bound, since 0 was asked for; the outside address the
    // status must show carries this port.
    const int port = service.HTTPServer().Bindings()[0].Port;
    const QString outside = QString("http://203.0.113.7:%1/").arg(port);

    // The box is clicked only once the server runs. The click stores the setting, and once the
    // router answers, the status ends with the outside address and the log states it.
    box->click();
    EXPECT_TRUE(service.settings().openRouterPort);
    auto* status = find<QLabel>("statusLabel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().endsWith("; from outside: " + outside); }, 20000))
        << status->text().toStdString();
    auto* log = find<QListWidget>("logList");
    EXPECT_FALSE(log->findItems("from outside, the album is at " + outside, Qt::MatchEndsWith).isEmpty());
    // Exactly one mapping is expected for the bound port.
    EXPECT_EQ(router.Mappings().count(port), 1u);

    // Unchecking removes the mapping and the outside part of the status; neither happens at once,
    // hence the waits.
    box->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return router.Mappings().empty(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !status->text().contains("from outside"); }, 20000));
}

TEST_F(MainWindowTest, ALongAnswerOfTheRouterNeverWidensTheWindow)
{
    test::FakeUpnpRouter router;
    // With this external address, the router's answer leads to the long "cannot be reached from
    // outside" status.
    router.SetExternalAddress("100.64.1.1");
    service.SetRouterTarget(RouterTarget::Fakes(router.DescriptionUrl(), ""));
    const int width = window.width();
    // Here the box is checked before the start, so the mapping is tried as the server starts.
    find<QCheckBox>("openRouterPortBox")->click();
    find<QLineEdit>("portEdit")->setText("0");
    QTest::mouseClick(find<QPushButton>("startStopButton"), Qt::LeftButton);
    auto* status = find<QLabel>("statusLabel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().endsWith("cannot be reached from outside"); }, 20000))
        << status->text().toStdString();
    // Pending events are run so that any resize the long text would cause has happened before the
    // width is compared.
    QApplication::processEvents();
    EXPECT_EQ(window.width(), width);
    // The minimum size hint must also fit within the first width, so the label cannot force the
    // window wider later.
    EXPECT_LE(window.minimumSizeHint().width(), width);
}

TEST_F(MainWindowTest, TheAlbumsNameOnTheHomeNetworkIsOfferedBesideItsAddress)
{
    auto* byName = find<QLabel>("networkNameLabel");
    // The responder must exist and be made the one this process uses before the service announces
    // itself. The name label then appears only once the server runs.
    const test::AvahiResponder responder;
    test::AvahiResponder::UseInThisProcess();
    service.AnnounceOnTheNetwork();
    find<QLineEdit>("portEdit")->setText("0");
    QTest::mouseClick(find<QPushButton>("startStopButton"), Qt::LeftButton);
    ASSERT_TRUE(service.HTTPServer().Active());
    const std::string port = std::to_string(service.HTTPServer().Bindings()[0].Port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return byName->isVisibleTo(&window); }, 20000));
    // The label links to the .local name with the bound port, followed by the numeric address as
    // another way in.
    EXPECT_TRUE(byName->text().contains(QString::fromStdString(".local:" + port + "/\">or http://")))
        << byName->text().toStdString();

    // A second click stops the server, and the label must be hidden again.
    QTest::mouseClick(find<QPushButton>("startStopButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !byName->isVisibleTo(&window); }, 10000));
}

TEST_F(MainWindowTest, TheLogListKeepsOnlyTheLatestLines)
{
    // Logging is switched on so that the lines from AddLogLine reach the pump.
    service.log().LogEnabled = true;
    for (int i = 0; i < MainWindow::kMaxLogLines + 10; ++i)
        service.log().AddLogLine("line " + std::to_string(i));
    auto* log = find<QListWidget>("logList");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->count() == MainWindow::kMaxLogLines; }, 10000));
    EXPECT_EQ(log->item(0)->text(), "line 10");
    EXPECT_EQ(log->currentItem()->text(), QString("line %1").arg(MainWindow::kMaxLogLines + 9));
}

}  // namespace
}  // namespace lumarind
