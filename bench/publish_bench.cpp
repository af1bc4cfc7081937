// Publishing at scale: the start-up publish of folders holding 1 000, 10 000
// and 100 000 empty pictures in nested folders, timed. Never part of the tests.
//
//   build/bench/publish_bench
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "album/AlbumPublisher.h"

namespace {

class NoHost : public lumarind::AlbumPublisherHost {
public:
    void switchOff() override {}
    void saveSettings() override {}
    std::optional<lumarind::RootFolderChoice> chooseRootFolder(const std::string&) override { return {}; }
    void setBusyCursor(bool) override {}
    void showInformation(std::string_view) override {}
};

// `count` empty pictures, 100 to a folder, folders 10 to a parent folder.
void makeAlbum(const std::filesystem::path& root, int count)
{
    for (int i = 0; i < count; ++i) {
        const auto folder = root / ("set" + std::to_string(i / 1000)) / ("day" + std::to_string(i / 100 % 10));
        if (i % 100 == 0)
            std::filesystem::create_directories(folder);
        std::ofstream(folder / ("picture" + std::to_string(i) + ".jpg"));
    }
}

}  // namespace

int main()
{
    const auto base = std::filesystem::temp_directory_path() / ("lumarind-publish-bench-" + std::to_string(::getpid()));
    std::printf("%10s %12s %16s\n", "pictures", "publish ms", "us per picture");
    for (const int count : {1000, 10000, 100000}) {
        const auto root = base / std::to_string(count);
        makeAlbum(root, count);
        lumarind::AlbumSettings settings;
        settings.root = root.string();
        NoHost host;
        lumarind::AlbumPublisher publisher(settings, host);
        const auto start = std::chrono::steady_clock::now();
        publisher.PublishAlbum();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (publisher.pictureList().size() != static_cast<std::size_t>(count))
            std::cerr << "publish_bench: found " << publisher.pictureList().size() << " of " << count << '\n';
        std::printf("%10d %12.1f %16.2f\n", count, ms, ms * 1000 / count);
    }
    std::filesystem::remove_all(base);
    return 0;
}
