#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "album/AlbumPublisherHost.h"

namespace lumarind {

// What the program shows the user: the desktop window's dialogs, or the
// console when it runs without a window.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    virtual std::optional<RootFolderChoice> chooseRootFolder(const std::string& startFolder) = 0;
    virtual void setBusyCursor(bool busy) = 0;
    virtual void showInformation(std::string_view text) = 0;
    // The standard error report of an error that left a handler, its text
    // made by ErrorReportText.
    virtual void showError(std::string_view message) = 0;
    // Why publishing or switching on failed, which the window leaves to its
    // log: without a window the console says it whatever the log setting.
    virtual void reportFailure(std::string_view /*reason*/) {}
    // The desktop's "open" of a web address or a file; its result is not
    // looked at.
    virtual void openDocument(const std::string& target) = 0;
    virtual void copyToClipboard(const std::string& text) = 0;
};

// The text of the standard error report: the message, with a full stop added
// when its last character sorts after ".".
std::string ErrorReportText(std::string_view message);

}  // namespace lumarind
