#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

// Captions, messages and names of the host application.
namespace lumarind::app_texts {

inline constexpr std::string_view kVersion = "1.00";
inline constexpr std::string_view kMakerSite = "https://lumarind.example/";
inline constexpr std::string_view kMakerMail = "hello@lumarind.example";
inline constexpr std::string_view kHelpFile = "help.chm";
// The help page that ships with the program, from the program's folder: in a
// build folder or a portable copy, and as installed (bin/ beside share/).
inline constexpr std::string_view kHelpPage = "help/index.html";
inline constexpr std::string_view kInstalledHelpPage = "../share/lumarind/help/index.html";

inline constexpr std::string_view kSettingsFileName = "vellisto.ini";
inline constexpr std::string_view kSettingsFolderName = "lumarind";
// The user's folders as the desktop names them, and the fallback for pictures.
inline constexpr std::string_view kUserDirsFile = "user-dirs.dirs";
inline constexpr std::string_view kPicturesDirKey = "XDG_PICTURES_DIR";
inline constexpr std::string_view kPicturesFolderName = "Pictures";
// The single-instance lock, one per settings file.
inline constexpr std::string_view kLockFilePrefix = "Lumarind-";
inline constexpr std::string_view kLockFileExtension = ".lock";
inline constexpr std::string_view kSharedLockFolder = "/tmp";
inline constexpr std::string_view kUnableToWrite = "Unable to write to %s";

inline constexpr std::string_view kRunValueName = "Vellisto";
inline constexpr std::string_view kFailedToSetData = "Failed to set data for '%s'";
inline constexpr std::string_view kAutostartFileName = "vellisto.desktop";

// Switching and connections (log lines).
inline constexpr std::string_view kRootNotFound = "Web root folder (%s) not found.";
inline constexpr std::string_view kListening = "Listening for HTTP connections on %s:%d.";
inline constexpr std::string_view kActivateException = "Exception %s in Activate. Error is:\"%s\".";
inline constexpr std::string_view kStopListening = "Stop listening.";
inline constexpr std::string_view kPortOutOfRange = "Port %s is out of range: a port is a number from 0 to %d.";
inline constexpr std::string_view kPrivilegedPort =
    "Port %d cannot be used: on this system, ports below %d need the administrator's rights. "
    "Choose a port from %d up, such as %d.";
inline constexpr std::string_view kUserLoggedIn = "User logged in";
inline constexpr std::string_view kUserLoggedOut = "User logged out";
inline constexpr std::string_view kCommandOther = "Command other: ";
inline constexpr std::string_view kHttpsOn = "HTTPS is on at %s with the certificate %s, valid until %s.";
inline constexpr std::string_view kCertificateMade = "Made a new certificate for HTTPS: %s, valid until %s.";

// The album's name on the home network (log lines).
inline constexpr std::string_view kAnnounced = "The album is announced on the home network as \"%s\": %s";
inline constexpr std::string_view kNoResponder =
    "No mDNS responder (Avahi) is running: the album has no name on the home network.";
inline constexpr std::string_view kNotAnnounced = "The album could not be announced on the home network: %s";
inline constexpr std::string_view kServiceType = "_http._tcp";
inline constexpr std::string_view kHttpsServiceType = "_https._tcp";
inline constexpr std::string_view kUntitledAlbum = "Lumarind";

// Following the folder while serving (log lines).
inline constexpr std::string_view kFolderChanged = "The folder changed: %s in the album (%d new, %d gone).";
inline constexpr std::string_view kOnePicture = "1 picture";
inline constexpr std::string_view kPictureCount = "%d pictures";
inline constexpr std::string_view kFolderNotFollowed = "The folder changed, but the album could not follow it: %s";
inline constexpr std::string_view kFolderNotFollowedAtAll = "The album will not follow changes in %s: %s";
inline constexpr std::string_view kFolderListedAtIntervals =
    "Changes in %s cannot be watched (%s): the folder is listed again once a minute instead.";

// The headless program's console.
inline constexpr std::string_view kErrorPrefix = "lumarind: ";
inline constexpr std::string_view kNotStarted = "The album server could not be started";
inline constexpr std::string_view kLogLinesDropped = "%d log lines were dropped: the output was not read fast enough.";
inline constexpr std::string_view kAlreadyRunning = "Another copy of Lumarind already runs with the settings file %s";
inline constexpr std::string_view kLogOutputFailed = "The log can no longer be printed (%s); the album server goes on";
// Above the QR code printed once the server is on.
inline constexpr std::string_view kScanToOpen = "Open %s or scan this code with a phone:";

// The status line.
inline constexpr std::string_view kRunAt = "Run at http://";
inline constexpr std::string_view kRunAtHttps = "Run at https://";
inline constexpr std::string_view kHttpScheme = "http://";
inline constexpr std::string_view kHttpsScheme = "https://";
inline constexpr std::string_view kStopped = "This album server has been stopped!";
// What the router said, after the album's address.
inline constexpr std::string_view kRouterAddition = "; %s";

// The firewall scripts, which closing also clears away.
inline constexpr std::string_view kPortMappingScript = "addp.js";
inline constexpr std::string_view kOpenPortScript = "addp.vbs";
inline constexpr std::string_view kRemovePortScript = "remove.vbs";
inline constexpr std::string_view kPortSection = "port";
inline constexpr std::string_view kOldPortKey = "old";

// The switch as the window shows it.
inline constexpr std::string_view kActiveCaption = "Active";
inline constexpr std::string_view kInactiveCaption = "Inactive";
inline constexpr std::string_view kTrayHintActive = "Lumarind - Active";
inline constexpr std::string_view kTrayHintInactive = "Lumarind - Inactive";

}  // namespace lumarind::app_texts

namespace lumarind {

// Blocks from this size on are mapped apart from the heap and returned to the
// system when freed. Fixed, because the allocator would otherwise raise the
// bound after the first large request body is freed and keep every later one
// in the heap for good.
inline constexpr int kSeparateBlockBytes = 128 * 1024;

// The server as the window sets it up.
inline constexpr int kSessionTimeOut = 1200000;  // 20 minutes
inline constexpr int kMaxConnections = 1024;
inline constexpr int kListenQueue = 511;

// The "Port:" field. Its default lies above the ports that only the
// administrator may use, so that any user can switch the server on.
inline constexpr int kHighestPort = 65535;
inline constexpr int kDefaultPort = 8080;
inline constexpr std::string_view kDefaultPortText = "8080";
inline constexpr int kFirstUnprivilegedPort = 1024;

// The headless program's log on standard output. Lines wait in a queue of at
// most this many bytes while the output is slow or not read; beyond it they
// are dropped and counted.
inline constexpr std::size_t kConsoleLogQueueLimit = 1 << 20;
// How long the writer waits for room in the output at a time, before looking
// whether the program is ending.
inline constexpr std::chrono::milliseconds kConsoleLogPollSlice{50};
// At the end, how long a flush, and then the last lines, may wait for an
// output that takes nothing: after that they are given up.
inline constexpr std::chrono::milliseconds kConsoleLogFlushTime{1000};
inline constexpr std::chrono::milliseconds kConsoleLogDrainTime{1000};

}  // namespace lumarind
