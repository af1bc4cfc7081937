#pragma once

#include <string>

namespace lumarind {

// What a browser gets at the album's address "/": the published slideshow
// page, or the gallery the program serves itself under "/.lumarind/".
enum class AlbumPage { Classic, Gallery };

// The album's part of the main window's fields, as the user typed them: texts
// are used unchecked, and a two-entry choice ("False", "True") holds the index
// of its chosen entry, -1 when none is chosen.
struct AlbumSettings {
    std::string title = "Lumarind";   // "Album title:"
    std::string width = "640";        // "Stage width:"
    std::string height = "480";       // "Stage heigh:"
    std::string interval = "3";       // "Interval:", in seconds
    int zoom = 1;                     // "Zoom:"
    int shuffle = 0;                  // "Shuffle loading:"
    int fade = 1;                     // "Fade in & Fade out:"
    int background = 1;               // never shown
    std::string bgColor = "0xC5D1E8"; // never shown

    std::string root;                 // "Root folder:"
    std::string username;             // "Username:"
    std::string password;             // "Password:"
    bool authentication = false;      // "Require authentication"
    bool log = true;                  // "Enable log"
    bool manageSessions = false;      // "Manage user sessions", never shown
    AlbumPage page = AlbumPage::Classic;  // "Album page:"
};

}  // namespace lumarind
