#pragma once

#include <array>
#include <string_view>

// The names and texts that publishing writes or shows.
namespace lumarind::album_texts {

inline constexpr std::string_view kConfigFile = "config.xml";
inline constexpr std::string_view kIndexFile = "index.html";
inline constexpr std::string_view kMovieFile = "Movie.html";
inline constexpr std::string_view kMainMovieFile = "main.swf";
inline constexpr std::string_view kPreMovieFile = "pre.swf";
inline constexpr std::string_view kMovieListFile = "movielist.xml";
inline constexpr std::string_view kScriptFile = "flashobject.js";

// The album files in the order they are removed from a folder.
inline constexpr std::array<std::string_view, 7> kAlbumFiles = {
    kConfigFile, kIndexFile, kMovieFile, kMainMovieFile, kPreMovieFile, kMovieListFile, kScriptFile};

inline constexpr std::string_view kPictureExtension = ".jpg";

inline constexpr std::string_view kMovieListHead =
    R"(<?xml version="1.0" encoding="UTF-8"?><MovieItemList>)";
inline constexpr std::string_view kMovieListTail = "</MovieItemList>";

inline constexpr std::string_view kAppliedMessage = "The new settings applied!";
inline constexpr std::string_view kNoPicturesMessage = "Can't find JPG files.";

// "Cannot create file "<path>". <reason>"
inline constexpr std::string_view kCannotCreateFile = "Cannot create file \"%s\". %s";

}  // namespace lumarind::album_texts
