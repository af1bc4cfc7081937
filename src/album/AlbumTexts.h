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
// Listed for browsers too, though not in the classic picture list.
inline constexpr std::string_view kJpegExtension = ".jpeg";

inline constexpr std::string_view kMovieListHead =
    R"(<?xml version="1.0" encoding="UTF-8"?><MovieItemList>)";
inline constexpr std::string_view kMovieListTail = "</MovieItemList>";
// Written as "%XX" in a picture entry: each would end or change the entry as
// XML text or as a relative URL.
inline constexpr std::string_view kEntryReservedCharacters = "%&<>\"'#?";

inline constexpr std::string_view kAppliedMessage = "The new settings applied!";
inline constexpr std::string_view kNoPicturesMessage = "Can't find JPG files.";
// "Cannot list the folder "<path>". <reason>"
inline constexpr std::string_view kCannotListFolder = "Cannot list the folder \"%s\". %s";

// Request handling.
inline constexpr std::string_view kCommandReceived = "Command %s %s received from %s:%d";
inline constexpr std::string_view kServingFile = "Serving file %s (%d bytes / %d bytes sent) to %s:%d";
inline constexpr std::string_view kRealm = "Vellisto Server";
inline constexpr std::string_view kIndexPage = "/index.html";
inline constexpr std::string_view kSessionPagePrefix = "/session";
inline constexpr std::string_view kAuthenticationFailedPage =
    "<html><head><title>Error</title></head><body><h1>Authentication failed</h1>\r"
    "Please check your username and password!</body></html>";
// A file that could not be opened or read while answering: the log gets the
// whole reason, path included; the client only the general words.
inline constexpr std::string_view kFileFailed = "Cannot serve %s to %s:%d. %s";
inline constexpr std::string_view kFileFailedPage =
    "<html><head><title>Error</title></head><body><h1>Internal Server Error</h1>\r"
    "The file could not be read.</body></html>";
inline constexpr std::string_view kAccessDeniedPage =
    "<html><head><title>Error</title></head><body><h1>Access denied</h1>\r"
    "You do not have sufficient priviligies to access this document.</body></html>";

// Sessions.
inline constexpr std::string_view kNumViews = "NumViews";
inline constexpr std::string_view kUserName = "UserName";
inline constexpr std::string_view kPassword = "Password";
inline constexpr std::string_view kStartTime = "StartTime";
inline constexpr std::string_view kStartingSession = "Starting session %s at %s";
inline constexpr std::string_view kEndingSession = "Ending session %s at %s";
inline constexpr std::string_view kSessionDuration = "Session duration was: %d seconds";
inline constexpr std::string_view kSessionPageType = "text/HTML";
inline constexpr std::string_view kSessionPageHead = "<html><head><title>Virtual folder</title></head><body>";
inline constexpr std::string_view kSessionCleared = "<h1>Session cleared</h1><p><a href=\"/sessions\">Back</a></p>";
inline constexpr std::string_view kNoSession = "<p color=#FF000>No session</p>";
inline constexpr std::string_view kSessionTools =
    "<h1>Tools:</h1><h2>Add new parameter</h2><form method=\"POST\">"
    "<p>Name: <input type=\"text\" Name=\"ParamName\"></p>"
    "<p>value: <input type=\"text\" Name=\"Param\"></p>"
    "<p><input type=\"Submit\"><input type=\"reset\"></p></form><h2>Other:</h2>";

// "Cannot create file "<path>". <reason>"
inline constexpr std::string_view kCannotCreateFile = "Cannot create file \"%s\". %s";

// Pages for browsers, under a prefix that never maps to the disk.
inline constexpr std::string_view kReservedFolder = ".lumarind";
inline constexpr std::string_view kReservedPrefix = "/.lumarind/";
inline constexpr std::string_view kAlbumJsonName = "album.json";
inline constexpr std::string_view kPreviewFolder = "preview/";
inline constexpr std::string_view kThumbFolder = "thumb/";
inline constexpr std::string_view kPreviewExtension = ".jpg";
inline constexpr std::string_view kAlbumZipName = "album.zip";
inline constexpr std::string_view kZipContentType = "application/zip";
inline constexpr std::string_view kContentDispositionHeader = "Content-Disposition";
inline constexpr std::string_view kJsonContentType = "application/json";
inline constexpr std::string_view kJpegContentType = "image/jpeg";
// The gallery's address as a QR code, for a second phone.
inline constexpr std::string_view kQrCodeName = "qr.svg";
inline constexpr std::string_view kSvgContentType = "image/svg+xml";
// album.json changes with the folder, qr.svg with the address: asked again
// each time, cheaply with its tag.
inline constexpr std::string_view kRevalidate = "no-cache";
// A preview's address names one version of it, which never changes.
inline constexpr std::string_view kKeepForAYear = "max-age=31536000, immutable";

}  // namespace lumarind::album_texts
