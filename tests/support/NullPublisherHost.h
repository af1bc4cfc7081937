#pragma once

#include "album/AlbumPublisherHost.h"

namespace lumarind::test {

// A publisher's host that saves nothing, shows nothing and never chooses a
// folder, for tests of what publishing writes.
class NullPublisherHost : public AlbumPublisherHost {
public:
    void switchOff() override {}
    void saveSettings() override {}
    std::optional<RootFolderChoice> chooseRootFolder(const std::string&) override { return {}; }
    void setBusyCursor(bool) override {}
    void showInformation(std::string_view) override {}
};

}  // namespace lumarind::test
