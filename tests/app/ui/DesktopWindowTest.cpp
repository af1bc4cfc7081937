// The window as a Linux desktop user meets it: the root field and its chooser,
// the tray icon's click, sections that give their height back, and a window
// that can be widened for long log lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <optional>

#include "TempDir.h"
#include "WindowFixture.h"
#include "app/ui/CollapsibleSection.h"
#include "app/ui/LogPump.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtUserInterface.h"
#include "app/ui/TFrmSelDir.h"

namespace lumarind {
namespace {

using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // The old value is taken only when the variable is set, so the destructor can tell an unset
    // variable from an empty one.
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            old_ = qgetenv(name);
        qputenv(name, QByteArray::fromStdString(value));
    }
    ~ScopedEnv()
    {
        // Puts back the old value, or unsets a variable that was not set before.
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was unset before this object set it.
    std::optional<QByteArray> old_;
};

QString qt(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

std::string str(const QString& text)
{
    return text.toStdString();
}

class DesktopWindow : public test::WindowFixture {
protected:
    void openSection(int number)
    {
        // Sizes settle only after events run, so this waits up to 10 s until the clicked section
        // is open and at least 360 pixels high, and the other two of sections 1 to 3 are closed to
        // their caption height.
        QTest::mouseClick(window.section(number)->findChild<QPushButton*>("sectionCaption"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (int n = 1; n <= 3; ++n) {
                    CollapsibleSection* section = window.section(n);
                    const bool open = n == number;
                    if (section->isOpen() != open ||
                        (open ? section->height() < 360 : section->height() != section->captionHeight()))
                        return false;
                }
                return true;
            },
            10000))
            << "section " << number << " did not open";
    }

    // The window as a plain widget: its own field members hide width() and height().
    QWidget& frame() { return window; }

    // What the sections and the black bar take; the rest would be empty.
    int usedHeight() { return window.section(3)->geometry().bottom() + 1; }

    // The chooser that "..." opens, as it first shows: its path field.
    std::string chooserStartPath()
    {
        std::string shown;
        // Queued before the click, since the click opens the modal chooser and does not return
        // until it closes; the timer runs inside that dialog's loop, reads the path field and
        // rejects.
        QTimer::singleShot(0, [&] {
            auto* chooser = qobject_cast<TFrmSelDir*>(QApplication::activeModalWidget());
            if (!chooser) {
                ADD_FAILURE() << "no chooser came up";
                return;
            }
            shown = chooser->pathField()->text().toStdString();
            chooser->reject();
        });
        QTest::mouseClick(find<QPushButton>("chooseFolderButton"), Qt::LeftButton);
        return shown;
    }
};

TEST_F(DesktopWindow, TheRootFieldSaysItIsChosenWithTheButton)
{
    auto* root = find<QLineEdit>("rootFolderEdit");
    EXPECT_TRUE(root->isReadOnly());
    // The tooltip must name the "..." button that sets the root.
    EXPECT_TRUE(root->toolTip().contains("\"...\"")) << root->toolTip().toStdString();
    EXPECT_EQ(root->placeholderText(), root->toolTip()) << "shown while no root is set";
    // A read-only look is its base colour matching the window colour, while the user name field, a
    // normal one, keeps a different base.
    EXPECT_EQ(root->palette().color(QPalette::Base), root->palette().color(QPalette::Window))
        << "it looks like a display, not like a field to type into";
    EXPECT_NE(find<QLineEdit>("userNameEdit")->palette().color(QPalette::Base), root->palette().color(QPalette::Base));
    // Collects the text of every label whose buddy is the root field, so the join shows exactly
    // one caption.
    QStringList captions;
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->buddy() == root)
            captions << label->text();
    EXPECT_EQ(str(captions.join(' ')), "Root folder:");

    const QString before = root->text();
    root->setFocus();
    // Typing into the read-only field leaves its text as it was.
    QTest::keyClicks(root, "/etc");
    EXPECT_EQ(root->text(), before);
}

TEST_F(DesktopWindow, ASingleClickOnTheTrayIconOpensItsMenuADoubleClickTheWindow)
{
    // The window is hidden first, so the single click's lack of effect on it can be seen.
    window.hide();
    emit window.trayIcon()->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.trayMenu()->isVisible(); }, 5000));
    EXPECT_FALSE(window.isVisible()) << "a single click only opens the menu";

    emit window.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isVisible() && !window.trayMenu()->isVisible(); }, 5000));
}

TEST_F(DesktopWindow, AClosedSectionGivesItsHeightBack)
{
    // The start height, with one section open, is the reference: opening each section in turn must
    // keep the window at it, with no empty area below.
    const int oneOpen = frame().height();
    ASSERT_EQ(usedHeight(), oneOpen) << "at start";
    for (int number : {3, 2, 1}) {
        openSection(number);
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame().height() == oneOpen; }, 5000))
            << "section " << number << " open: " << frame().height() << " pixels, " << oneOpen << " expected";
        EXPECT_EQ(usedHeight(), frame().height()) << "no empty area under the sections";
    }

    // A window the user makes taller gives the room to the log.
    auto* log = find<QListWidget>("logList");
    const int logHeight = log->height();
    // All 200 extra pixels must go to the log's height.
    window.resize(frame().width(), oneOpen + 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame().height() == oneOpen + 200; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log->height() == logHeight + 200; }, 5000))
        << log->height() << " pixels, " << logHeight + 200 << " expected";
    EXPECT_EQ(usedHeight(), frame().height());
}

TEST_F(DesktopWindow, AWiderWindowShowsLongLogLinesWhole)
{
    service.log().LogEnabled = true;
    // With 100 characters of x the line is wider than the log's view at start, which the assert
    // below makes sure of.
    const std::string line = "Serving file " + std::string(100, 'x') + "/a.jpg (123456 bytes / 123456 bytes sent)";
    service.log().AddLogLine(line);
    auto* log = find<QListWidget>("logList");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->count() == 1; }, 10000));
    const int lineWidth = log->fontMetrics().horizontalAdvance(QString::fromStdString(line));
    ASSERT_GT(lineWidth, log->viewport()->width()) << "the line is long for the window as it starts";
    EXPECT_GT(log->horizontalScrollBar()->maximum(), 0);

    // Widening by the whole line's width leaves more than enough room for it.
    const int wider = frame().width() + lineWidth;
    window.resize(wider, frame().height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame().width() == wider; }, 5000)) << "the window can be widened";
    EXPECT_TRUE(QTest::qWaitFor([&] { return log->viewport()->width() > lineWidth; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log->horizontalScrollBar()->maximum() == 0; }, 5000))
        << "the whole line shows without scrolling";

    // Opening sections lays the window out again, which must not undo the width.
    openSection(2);
    openSection(1);
    EXPECT_EQ(frame().width(), wider) << "sections keep the width the user chose";
}

TEST_F(DesktopWindow, TheChooserOpensAtTheRootOrElseAtHome)
{
    EXPECT_EQ(chooserStartPath(), (dir / "album").string());
    // A root with a trailing slash still opens the chooser at the folder without it.
    service.settings().album.root = (dir / "album").string() + "/";  // as the program's folder is filled in
    EXPECT_EQ(chooserStartPath(), (dir / "album").string());

    fs::create_directory(dir / "home");
    // HOME points into the temporary folder so the fallback can be checked; the old value comes
    // back at the end of the test.
    const ScopedEnv home("HOME", (dir / "home").string());
    service.settings().album.root = (dir / "gone").string();
    EXPECT_EQ(chooserStartPath(), (dir / "home").string()) << "a root that is gone";
    service.settings().album.root.clear();
    EXPECT_EQ(chooserStartPath(), (dir / "home").string()) << "no root at all";
}

TEST(DesktopChooser, HomeAndPicturesAreOneClickAway)
{
    TempDir dir;
    fs::create_directories(dir / "home" / "Bilder");
    const ScopedEnv home("HOME", (dir / "home").string());
    const ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    // Names Bilder as the pictures folder through user-dirs.dirs under XDG_CONFIG_HOME, with $HOME
    // to be expanded.
    WriteFile(dir / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");

    TFrmSelDir chooser(nullptr);
    // Selecting the temporary folder first makes each button's change to the path field visible.
    chooser.SelectFolder(QString::fromStdString(dir.str()));
    auto* pictures = chooser.findChild<QPushButton*>("picturesButton");
    auto* homeButton = chooser.findChild<QPushButton*>("homeButton");
    ASSERT_NE(pictures, nullptr);
    ASSERT_NE(homeButton, nullptr);
    EXPECT_EQ(pictures->text(), "Pictures");
    EXPECT_EQ(homeButton->text(), "Home");
    QTest::mouseClick(pictures, Qt::LeftButton);
    EXPECT_EQ(str(chooser.pathField()->text()), (dir / "home" / "Bilder").string());
    EXPECT_TRUE(chooser.okButton()->isEnabled());
    QTest::mouseClick(homeButton, Qt::LeftButton);
    EXPECT_EQ(str(chooser.pathField()->text()), (dir / "home").string());

    // With the pictures folder gone, a new chooser disables its button while Home stays usable.
    fs::remove(dir / "home" / "Bilder");
    TFrmSelDir withoutPictures(nullptr);
    EXPECT_FALSE(withoutPictures.findChild<QPushButton*>("picturesButton")->isEnabled())
        << "no pictures folder to go to";
    EXPECT_TRUE(withoutPictures.findChild<QPushButton*>("homeButton")->isEnabled());
}

TEST(DesktopChooser, HiddenFoldersAreNotShown)
{
    TempDir dir;
    // Two folders starting with a dot, two without, and a file beside them.
    for (const char* name : {"holiday", ".cache", ".thumbnails", "zoo"})
        fs::create_directory(dir / name);
    WriteFile(dir / "a.jpg", "jpeg");

    TFrmSelDir chooser(nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(chooser.folderTree()->model());
    ASSERT_NE(model, nullptr);
    // The spy is made before the folder loads, so its directoryLoaded signal cannot be missed.
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    ASSERT_TRUE(chooser.SelectFolder(qt(dir.path())));
    const QModelIndex folder = model->index(qt(dir.path()));
    chooser.folderTree()->expand(folder);
    // Asks for the rows in case expanding did not start loading them.
    if (model->canFetchMore(folder))
        model->fetchMore(folder);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Waits for the signal naming this folder, since rows are complete only after it.
            for (const QList<QVariant>& signal : loaded)
                if (signal.at(0).toString() == qt(dir.path()))
                    return true;
            return false;
        },
        10000));
    QStringList shown;
    for (int row = 0; row < model->rowCount(folder); ++row)
        shown << model->fileName(model->index(row, 0, folder));
    shown.sort();
    // Sorted so the order does not matter: only the two visible folders show, neither the dot
    // folders nor the file.
    EXPECT_EQ(str(shown.join(' ')), "holiday zoo");
    // A hidden folder cannot be selected either.
    EXPECT_FALSE(chooser.SelectFolder(qt(dir / ".cache")));
}

}  // namespace
}  // namespace lumarind
