#include "app/ui/QtUserInterface.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>

#include "app/ShellOpen.h"
#include "app/ui/TFrmSelDir.h"
#include "app/ui/UiTexts.h"

namespace lumarind {

namespace {
QString qt(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

std::optional<RootFolderChoice> QtUserInterface::chooseRootFolder(const std::string& startFolder)
{
    TFrmSelDir chooser(window_);
    chooser.SelectStartFolder(qt(startFolder));
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    return RootFolderChoice{chooser.SelectedDir.toStdString(), chooser.IncludeSubdirs};
}

void QtUserInterface::setBusyCursor(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtUserInterface::showInformation(std::string_view text)
{
    QMessageBox::information(window_, qt(ui_texts::kCaption), qt(text));
}

void QtUserInterface::showError(std::string_view message)
{
    QMessageBox::critical(window_, qt(ui_texts::kCaption), qt(message));
}

void QtUserInterface::openDocument(const std::string& target)
{
    ShellOpen(target);
}

void QtUserInterface::copyToClipboard(const std::string& text)
{
    QApplication::clipboard()->setText(qt(text));
}

}  // namespace lumarind
