#pragma once

#include "app/UserInterface.h"

namespace lumarind::test {

// A user interface that shows nothing and never chooses a folder, for tests
// of the program's logic that need none.
class NullUserInterface : public UserInterface {
public:
    std::optional<RootFolderChoice> chooseRootFolder(const std::string&) override { return std::nullopt; }
    void setBusyCursor(bool) override {}
    void showInformation(std::string_view) override {}
    void showError(std::string_view) override {}
    void openDocument(const std::string&) override {}
    void copyToClipboard(const std::string&) override {}
};

}  // namespace lumarind::test
