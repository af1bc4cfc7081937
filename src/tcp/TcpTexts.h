#pragma once

#include <array>
#include <string_view>

// Every exact text of the TCP layer: exception messages, the socket error table
// and the status texts. Patterns use "%s" for a text and "%d" for a number
// (see Format in tcp/TextUtil.h).
namespace lumarind::tcp_texts {

// ---- Socket layer ----------------------------------------------------------------

inline constexpr std::string_view kSocketError = "Socket Error # %d\r\n%s";
inline constexpr std::string_view kCannotAllocateSocket = "Cannot allocate socket.";
inline constexpr std::string_view kCouldNotBindSocket =
    "Could not bind socket. Address and port are already in use.";
inline constexpr std::string_view kInvalidPortRange = "Invalid Port Range (%d - %d)";
inline constexpr std::string_view kCanNotBindPortInRange = "Can not bind in port range (%d - %d)";
inline constexpr std::string_view kInvalidIPAddress = "%s is not a valid IP address.";
inline constexpr std::string_view kInvalidServiceName = "%s is not a valid service.";
inline constexpr std::string_view kSetSizeExceeded = "Set Size Exceeded.";
inline constexpr std::string_view kStackInitializationFailed = "Winsock Initialization Error.";
inline constexpr std::string_view kConnClosedGracefully = "Connection Closed Gracefully.";

struct SocketErrorEntry {
    int code;
    std::string_view text;
};

// Texts of the socket error numbers; a number not listed has an empty text.
inline constexpr std::array<SocketErrorEntry, 39> kSocketErrorTexts{{
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block. "},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty"},
    {11001, "Host not found."},
}};

// ---- Status texts, in the order of TLmStatus ---------------------------------------

inline constexpr std::array<std::string_view, 9> kStatusTexts{{
    "Resolving hostname %s.",
    "Connecting to %s.",
    "Connected.",
    "Disconnecting.",
    "Disconnected.",
    "%s",
    "%s",
    "%s",
    "%s",
}};

// ---- Connection I/O ----------------------------------------------------------------

inline constexpr std::string_view kDisconnected = "Disconnected.";
inline constexpr std::string_view kNotConnected = "Not Connected";
inline constexpr std::string_view kReadTimeout = "Read Timeout";
inline constexpr std::string_view kMaxLineLengthExceeded = "Max line length exceeded.";
inline constexpr std::string_view kNotEnoughDataInBuffer = "Not enough data in buffer.";
inline constexpr std::string_view kNoDataToRead = "No data to read.";
inline constexpr std::string_view kFileNotFound = "File \"%s\" not found";
inline constexpr std::string_view kCannotOpenFile = "Cannot open file \"%s\". %s";
inline constexpr std::string_view kObjectTypeNotSupported = "Object type not supported.";

// ---- Threads and server --------------------------------------------------------------

inline constexpr std::string_view kTerminateAndWaitForFreeOnTerminate =
    "Cannot call TerminateAndWaitFor on FreeAndTerminate threads";
inline constexpr std::string_view kThreadCreationError = "Thread creation error: %s";
inline constexpr std::string_view kThreadClassNotSpecified = "Thread Class Not Specified.";
inline constexpr std::string_view kNoExecuteSpecified = "No execute handler found.";
inline constexpr std::string_view kTerminateThreadTimeout = "Terminate Thread Timeout";
inline constexpr std::string_view kNotAPeerThread = "Thread Class is not a peer thread.";
// Told once when accepting stops for want of descriptors or memory (%s is the
// socket error's text, "Too many open files."), once when it works again.
inline constexpr std::string_view kAcceptPaused = "%s New connections wait until some close.";
inline constexpr std::string_view kAcceptResumed = "New connections are accepted again.";

}  // namespace lumarind::tcp_texts
