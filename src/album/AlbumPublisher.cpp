#include "album/AlbumPublisher.h"

#include <cstring>
#include <span>
#include <string_view>

#include "album/AlbumFiles.h"
#include "album/AlbumTexts.h"
#include "album/EscapeMarkup.h"
#include "album/FileIO.h"
#include "album/FullPath.h"
#include "album/MovieList.h"
#include "album/ScanPictures.h"
#include "assets/Assets.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace texts = album_texts;

namespace {

constexpr std::size_t kIndexTemplateLines = 32;
constexpr std::size_t kIndexTitleLine = 6;     // <title>...</title>
constexpr std::size_t kIndexHeadingLine = 20;  // the title above the movie

// RAII for the busy cursor, so a failure restores the normal one.
class BusyCursor {
public:
    explicit BusyCursor(AlbumPublisherHost& host) : host_(host) { host_.setBusyCursor(true); }
    ~BusyCursor() { host_.setBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    AlbumPublisherHost& host_;
};

}  // namespace

AlbumPublisher::AlbumPublisher(AlbumSettings& settings, AlbumPublisherHost& host)
    : settings_(settings), host_(host), indexLines_(AssetLines("index", "html", kIndexTemplateLines))
{
}

void AlbumPublisher::AddPictureEntry(const std::string& fullPath)
{
    auto entry = MovieListEntry(albumRoot(), fullPath);
    if (!entry)
        return;
    pictureLines_.push_back(MovieListItem(*entry));
    pictures_.push_back(std::move(*entry));
}

void AlbumPublisher::WriteProfile()
{
    const AlbumSettings& s = settings_;
    profileLines_ = {
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        "<MultiMovieLoader_profile>",
        "\t<StageProperties enabled=\"true\">",
        "\t\t<Width>" + EscapeMarkup(s.width) + "</Width>",
        "\t\t<Height>" + EscapeMarkup(s.height) + "</Height>",
        "\t\t<Scale>" + std::to_string(s.zoom) + "</Scale>",
        s.background != 0 ? "\t\t<Background enabled=\"true\"> " : "\t\t<Background enabled=\"false\"> ",
        "\t\t\t<Bgcolor>" + EscapeMarkup(s.bgColor) + "</Bgcolor>",
        "\t\t\t</Background>",
        "\t\t\t</StageProperties>",
        "\t\t\t<OptionProperties enabled=\"true\">",
        "\t\t<Interval>" + EscapeMarkup(s.interval) + "</Interval>",
        "\t\t<Random>" + std::to_string(s.shuffle) + "</Random>",
        "\t\t<Fade>" + std::to_string(s.fade) + "</Fade>",
        "  \t</OptionProperties>",
        "    </MultiMovieLoader_profile>",
    };
    WriteTextLines(TargetFile(albumRoot(), texts::kConfigFile), profileLines_);
}

void AlbumPublisher::WriteIndexPage()
{
    // The title is UTF-8 as typed, which the page declares; escaped, it shows
    // exactly as typed instead of turning into markup.
    const std::string title = EscapeMarkup(settings_.title);
    indexLines_[kIndexHeadingLine] = title;
    indexLines_[kIndexTitleLine] = "<title>" + title + "</title>";
    WriteTextLines(TargetFile(albumRoot(), texts::kIndexFile), indexLines_);
}

void AlbumPublisher::WriteViewerAssets()
{
    for (const std::string_view file :
         {texts::kMovieFile, texts::kMainMovieFile, texts::kPreMovieFile, texts::kScriptFile}) {
        const auto dot = file.rfind('.');
        ReplaceFile(TargetFile(albumRoot(), file),
                    AssetBytes(file.substr(0, dot), file.substr(dot + 1)));
    }
}

// The root as typed may be unnormalised ("/srv//album/./"); files are written
// to and entries made from the same normalised root that requests are served
// from.
std::string AlbumPublisher::albumRoot() const
{
    return AlbumRoot(settings_.root);
}

void AlbumPublisher::startPictureList()
{
    pictures_.clear();
    pictureLines_.clear();
    pictureLines_.emplace_back(texts::kMovieListHead);
}

// Closes the picture-list lines and writes movielist.xml, but only when the
// scan found pictures: an earlier list in the folder is otherwise kept.
void AlbumPublisher::writeMovieListIfAny()
{
    pictureLines_.emplace_back(texts::kMovieListTail);
    if (!pictures_.empty())
        WriteTextLines(TargetFile(albumRoot(), texts::kMovieListFile), pictureLines_);
}

void AlbumPublisher::PublishAlbum()
{
    try {
        startPictureList();
        std::vector<std::string> found;
        const std::string root = albumRoot();
        if (ScanPictures(root, true, found)) {
            for (const std::string& path : found)
                AddPictureEntry(path);
        } else if (const int error = ListingError(root)) {
            host_.publishFailed(Format(texts::kCannotListFolder, {root, std::strerror(error)}));
        }
        writeMovieListIfAny();
        WriteProfile();
        WriteIndexPage();
        WriteViewerAssets();
    } catch (const std::exception& error) {
        // The start-up publish is best effort, keeping what was written;
        // the host decides who hears why it stopped.
        host_.publishFailed(error.what());
    }
}

void AlbumPublisher::Apply()
{
    host_.saveSettings();
    WriteProfile();
    WriteIndexPage();
    WriteViewerAssets();
    host_.showInformation(texts::kAppliedMessage);
}

void AlbumPublisher::ChooseRootFolder()
{
    host_.switchOff();
    const std::string oldRoot = settings_.root;
    startPictureList();
    const auto choice = host_.chooseRootFolder(settings_.root);
    if (choice) {
        const BusyCursor busy(host_);
        settings_.root = choice->selectedDir;
        std::vector<std::string> found;
        if (ScanPictures(AlbumRoot(choice->selectedDir), choice->includeSubdirs, found)) {
            for (const std::string& path : found)
                AddPictureEntry(path);
        } else {
            host_.showInformation(texts::kNoPicturesMessage);
        }
    }
    writeMovieListIfAny();
    if (!pictures_.empty())
        Apply();
    if (settings_.root != oldRoot)
        RemoveAlbumFiles(oldRoot);
}

}  // namespace lumarind
