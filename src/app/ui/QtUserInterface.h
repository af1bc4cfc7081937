#pragma once

#include "app/UserInterface.h"

class QWidget;

namespace lumarind {

// The program's dialogs on the desktop: message boxes with the application's
// title, the busy cursor, the clipboard and the folder chooser.
class QtUserInterface : public UserInterface {
public:
    void setWindow(QWidget* window) { window_ = window; }

    std::optional<RootFolderChoice> chooseRootFolder(const std::string& startFolder) override;
    void setBusyCursor(bool busy) override;
    void showInformation(std::string_view text) override;
    void showError(std::string_view message) override;
    void openDocument(const std::string& target) override;
    void copyToClipboard(const std::string& text) override;

private:
    QWidget* window_ = nullptr;
};

}  // namespace lumarind
