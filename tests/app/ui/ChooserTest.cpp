// The root folder chooser, the folder change it drives, and the about window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <functional>

#include "TempDir.h"
#include "app/ui/LogPump.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtUserInterface.h"
#include "app/ui/TFrmSelDir.h"
#include "app/ui/TfrmSplash.h"

namespace lumarind {
namespace {

using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// The files a published album folder must hold; published() checks that every one exists.
const char* const kAlbumFiles[] = {"config.xml", "index.html", "Movie.html", "main.swf", "pre.swf", "flashobject.js"};

// Answers the modal dialogs that come up, one after the other, with the
// given steps; each step gets the dialog it answers.
void answerDialogs(std::vector<std::function<void(QWidget*)>> steps)
{
    // The steps are shared with the timer's lambda, so each timeout can take the next one, and
    // they live as long as the lambda does.
    auto pending = std::make_shared<std::vector<std::function<void(QWidget*)>>>(std::move(steps));
    auto* poll = new QTimer(QApplication::instance());  // goes with the application at the latest
    // Polls every 10 ms; a dialog's exec blocks its caller but still runs the event loop, so the
    // timer fires while the dialog is open.
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, pending] {
        QWidget* modal = QApplication::activeModalWidget();
        // Without a modal dialog the poll waits; once every step is used the timer deletes itself
        // later, outside its own signal.
        if (!modal || pending->empty()) {
            if (pending->empty())
                poll->deleteLater();
            return;
        }
        // The step is copied and removed before it runs, so a step that opens the next dialog,
        // whose exec blocks, already finds the queue advanced to that dialog's step.
        auto step = pending->front();
        pending->erase(pending->begin());
        step(modal);
    });
    poll->start();
}

void chooseFolder(QWidget* dialog, const fs::path& folder)
{
    auto* chooser = qobject_cast<TFrmSelDir*>(dialog);
    ASSERT_NE(chooser, nullptr);
    chooser->SelectFolder(QString::fromStdString(folder.string()));
    QTest::mouseClick(chooser->okButton(), Qt::LeftButton);
}

std::string messageOf(QWidget* dialog)
{
    auto* box = qobject_cast<QMessageBox*>(dialog);
    // A placeholder text replaces a failure when the dialog is not a message box, so the test's
    // comparison shows what came up; a real box is accepted so it closes.
    const std::string text = box ? box->text().toStdString() : "(no message box)";
    if (box)
        box->accept();
    return text;
}

TEST(Chooser, OkOnlyForAnExistingFolderAndNothingWithoutIt)
{
    TempDir dir;
    fs::create_directory(dir / "Pictures");
    TFrmSelDir chooser(nullptr);
    EXPECT_EQ(chooser.windowTitle(), "Select root directory");
    EXPECT_TRUE(chooser.pathField()->isReadOnly());

    chooser.SelectFolder(QString::fromStdString((dir / "Pictures").string()));
    EXPECT_TRUE(chooser.okButton()->isEnabled());
    EXPECT_EQ(chooser.pathField()->text().toStdString(), (dir / "Pictures").string());

    chooser.SelectFolder(QString::fromStdString((dir / "gone").string()));
    EXPECT_EQ(chooser.pathField()->text().toStdString(), (dir / "Pictures").string())
        << "a folder that is gone leaves the selection as it was";

    // Clearing the tree's current index, with the folder gone, must turn OK off and empty the path
    // field.
    fs::remove(dir / "Pictures");  // the selected folder goes while the dialog is open
    chooser.folderTree()->setCurrentIndex(QModelIndex());
    EXPECT_FALSE(chooser.okButton()->isEnabled());
    EXPECT_TRUE(chooser.pathField()->text().isEmpty());

    // Escape rejects the dialog, and a rejected choice carries no folder.
    QTest::keyClick(&chooser, Qt::Key_Escape);
    EXPECT_EQ(chooser.result(), QDialog::Rejected);
    EXPECT_TRUE(chooser.SelectedDir.isEmpty());
}

TEST(Chooser, OkGivesTheFolderWithItsSubfolders)
{
    TempDir dir;
    TFrmSelDir chooser(nullptr);
    // The answer is queued before exec, since exec returns only once the dialog has closed.
    answerDialogs({[&](QWidget* dialog) { chooseFolder(dialog, dir.path()); }});
    ASSERT_EQ(chooser.exec(), QDialog::Accepted);
    EXPECT_EQ(chooser.SelectedDir.toStdString(), dir.str());
    EXPECT_TRUE(chooser.IncludeSubdirs);
}

class FolderChange : public testing::Test {
protected:
    // Starts from a published album in old, which holds one picture, and refreshes the window so
    // the root field shows that folder.
    FolderChange()
    {
        WriteFile(dir / "old" / "a.jpg", "jpeg");
        service.LoadSettings();
        ui.setWindow(&window);
        service.PrepareDesktopRun(AutostartEntry((dir / "autostart").string(), "/p"), dir.str(), (dir / "lock").string());
        service.settings().album.root = (dir / "old").string();
        service.SettingsEdited();
        service.PublishAtStartUp();
        window.refresh();
    }
    ~FolderChange() override { service.HTTPServer().Shutdown(); }

    void clickChooseFolder() { QTest::mouseClick(window.findChild<QPushButton*>("chooseFolderButton"), Qt::LeftButton); }
    bool published(const fs::path& folder) const
    {
        return std::all_of(std::begin(kAlbumFiles), std::end(kAlbumFiles),
                           [&](const char* name) { return fs::exists(folder / name); });
    }
    std::string rootField() const { return window.findChild<QLineEdit*>("rootFolderEdit")->text().toStdString(); }

    TempDir dir;
    LogPump pump;
    QtUserInterface ui;
    // Declared after the pump and the ui it takes, and before the window that takes it.
    AlbumService service{ui, (dir / "vellisto.ini").string(), [this](std::string_view line) { pump.add(line); }};
    MainWindow window{service, pump};
};

TEST_F(FolderChange, CancelChangesNothing)
{
    // Closing the chooser counts as a cancel: the root field and the published files stay.
    answerDialogs({[](QWidget* dialog) { dialog->close(); }});
    clickChooseFolder();
    EXPECT_EQ(rootField(), (dir / "old").string());
    EXPECT_TRUE(published(dir / "old"));
}

TEST_F(FolderChange, AFolderWithoutPicturesSaysSoAndTheOldFolderIsCleared)
{
    fs::create_directory(dir / "empty");
    std::string message;
    answerDialogs({[&](QWidget* dialog) { chooseFolder(dialog, dir / "empty"); },
                   [&](QWidget* dialog) { message = messageOf(dialog); }});
    clickChooseFolder();
    // An empty folder still becomes the root: the message says so, nothing is written into it, and
    // the old folder loses its published page.
    EXPECT_EQ(message, "Can't find JPG files.");
    EXPECT_EQ(rootField(), (dir / "empty").string());
    EXPECT_TRUE(fs::is_empty(dir / "empty"));
    EXPECT_FALSE(fs::exists(dir / "old" / "index.html"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor is gone";
}

TEST_F(FolderChange, ANewFolderIsPublishedAndTheOldOneCleared)
{
    WriteFile(dir / "new" / "b.jpg", "jpeg");
    std::string message;
    answerDialogs({[&](QWidget* dialog) { chooseFolder(dialog, dir / "new"); },
                   [&](QWidget* dialog) { message = messageOf(dialog); }});
    clickChooseFolder();
    EXPECT_EQ(message, "The new settings applied!");
    EXPECT_TRUE(published(dir / "new"));
    EXPECT_TRUE(fs::exists(dir / "new" / "movielist.xml"));
    EXPECT_FALSE(fs::exists(dir / "old" / "index.html"));
    // The old folder loses its published files but keeps the picture it held.
    EXPECT_TRUE(fs::exists(dir / "old" / "a.jpg"));
}

TEST_F(FolderChange, TheSameFolderAgainRewritesWithoutDeleting)
{
    // With one published file removed first, choosing the same folder again must bring every file
    // back.
    fs::remove(dir / "old" / "Movie.html");
    answerDialogs({[&](QWidget* dialog) { chooseFolder(dialog, dir / "old"); },
                   [&](QWidget* dialog) { messageOf(dialog); }});
    clickChooseFolder();
    EXPECT_TRUE(published(dir / "old"));
}

TEST(About, EachOpeningIsANewWindowThatGoesWhenClosed)
{
    QPointer<TfrmSplash> first = TfrmSplash::Open(nullptr);
    QPointer<TfrmSplash> second = TfrmSplash::Open(nullptr);
    EXPECT_NE(first.data(), second.data());
    EXPECT_EQ(first->size(), QSize(305, 168));
    EXPECT_EQ(first->windowTitle(), "Lumarind");
    EXPECT_FALSE(first->isModal());
    ASSERT_NE(first->findChild<QPushButton*>(), nullptr);
    EXPECT_EQ(first->findChild<QPushButton*>()->text(), "WebSit");
    first->close();
    // Closing deletes the window later; the QPointer turns null once it is gone, while the second
    // window stays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
    EXPECT_FALSE(second.isNull());
    second->close();
}

}  // namespace
}  // namespace lumarind
