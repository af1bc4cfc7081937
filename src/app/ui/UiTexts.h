#pragma once

// Captions of the window, its sections, menus and tray icon.
namespace lumarind::ui_texts {

inline constexpr const char* kCaption = "Lumarind";

inline constexpr const char* kSection1 = "Album Manage";
inline constexpr const char* kSection2 = "Advanced Settings";
inline constexpr const char* kSection3 = "System Options";

inline constexpr const char* kRootFolder = "Root folder:";
inline constexpr const char* kChooseFolder = "...";
inline constexpr const char* kRootFolderHint = "Choose the root folder with \"...\"";
inline constexpr const char* kPort = "Port:";
inline constexpr const char* kUsername = "Username:";
inline constexpr const char* kPassword = "Password:";
inline constexpr const char* kActivate = "&Activate";
inline constexpr const char* kRequireAuthentication = "Require authentication";
inline constexpr const char* kUseHttps = "Use HTTPS";
inline constexpr const char* kEnableLog = "Enable log";
inline constexpr const char* kManageSessions = "Manage user sessions";

inline constexpr const char* kAlbumTitle = "Album title:";
inline constexpr const char* kStageWidth = "Stage width:";
inline constexpr const char* kStageHeight = "Stage heigh:";
inline constexpr const char* kZoom = "Zoom:";
inline constexpr const char* kInterval = "Interval:";
inline constexpr const char* kSeconds = "seconds";
inline constexpr const char* kShuffle = "Shuffle loading:";
inline constexpr const char* kFade = "Fade in && Fade out:";
inline constexpr const char* kFalse = "False";
inline constexpr const char* kTrue = "True";
inline constexpr const char* kApply = "Apply";
inline constexpr const char* kAlbumPage = "Album page:";
inline constexpr const char* kClassicPage = "Classic";
inline constexpr const char* kGalleryPage = "Gallery";

inline constexpr const char* kRunAtStartup = "Run at desktop startup";
inline constexpr const char* kMinimizeToTray = "Minimize to system tray while running";
inline constexpr const char* kActiveWhileRunning = "Active the album server while running";
inline constexpr const char* kOpenRouterPort = "Open the port on my router";

inline constexpr const char* kBarHint = "Right click to copy this URL";
inline constexpr const char* kCopyUrl = "Copy this URL";
inline constexpr const char* kMakerLink = "Lumarind";

inline constexpr const char* kShowQrCode = "Show QR code";
// The album's address by name: a link beside the numeric one.
inline constexpr const char* kNetworkNameLink = "<a style=\"color:#33dd33\" href=\"%1\">or %1</a>";
inline constexpr const char* kNetworkNameHint = "The album's name on your home network (mDNS)";
inline constexpr const char* kQrCodeButtonHint = "Show the album's address as a QR code to scan with a phone";
inline constexpr const char* kQrCodeTitle = "Album QR code";
inline constexpr const char* kQrCodeHint = "Scan with a phone's camera to open the album.";
inline constexpr const char* kQrCodeServerOff = "The album server is off: switch it on, then scan.";

inline constexpr const char* kTrayDefault = "Lumarind";
inline constexpr const char* kBrowse = "Browse";
inline constexpr const char* kActiveItem = "Active";
inline constexpr const char* kHelp = "Help";
inline constexpr const char* kAbout = "A&bout";
inline constexpr const char* kExit = "E&xit";

inline constexpr const char* kSelectRootDirectory = "Select root directory";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kHomeFolder = "Home";
inline constexpr const char* kPicturesFolder = "Pictures";
inline constexpr const char* kWebSite = "WebSit";

}  // namespace lumarind::ui_texts
