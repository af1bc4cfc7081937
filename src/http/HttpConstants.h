#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The HTTP layer's named limits and time-outs, and every exact text it puts on
// the wire or into an exception, kept in one place so that a wording can be
// checked and changed without hunting through the code.
namespace lumarind {

// ---- Limits and special values ---------------------------------------------

// A client must not hold a connection thread for ever: a request (its line and
// header) must arrive within kRequestTimeout, and a read or write of the
// exchange must make progress within kIdleTimeout, or the connection closes
// without a reply.
inline constexpr int kRequestTimeout = 30000;
inline constexpr int kIdleTimeout = 60000;
// The system hands a connection over for accepting once its first bytes have
// arrived, or when it has sent nothing for this long: a thread then never
// wakes only to wait for the request, and idle connections take no thread.
inline constexpr int kDeferAcceptSeconds = 1;
// Header lines and bytes of one request; more close the connection unanswered.
inline constexpr std::size_t kMaxHeaderLines = 100;
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// Request bodies are read into memory: a larger one gets 413 and no reading.
inline constexpr std::int64_t kMaxRequestBody = 16 * 1024 * 1024;
// All bodies being read or held at one time together; a request that would go
// over gets 503, so that a burst of uploads cannot take the process's memory.
inline constexpr std::int64_t kMaxBodiesInFlight = 64 * 1024 * 1024;
// An answer the engine gives while the request's bytes stay unread: after it
// the sending side is shut and what still arrives is discarded for at most
// this long and this much, so that closing does not reset the connection (and
// lose the answer) while the client is still sending.
inline constexpr int kLingerMilliseconds = 2000;
inline constexpr std::int64_t kLingerMaxBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kLingerChunkBytes = 16 * 1024;
// The server's own default port.
inline constexpr int kDefaultHTTPPort = 80;

// ContentLength when the body length is not (yet) known.
inline constexpr std::int64_t kUnknownContentLength = -1;
// MaxAge of a cookie that expires when the browser closes.
inline constexpr std::int64_t kNoMaxAge = -1;

// ---- Record defaults -------------------------------------------------------

inline constexpr std::string_view kDefaultServerSoftware = "Lumarind/1.00";
inline constexpr std::string_view kDefaultContentType = "text/html";
inline constexpr std::int32_t kDefaultStatusCode = 200;
inline constexpr std::int32_t kStatusForbidden = 403;
inline constexpr std::int32_t kStatusNotFound = 404;

inline constexpr std::string_view kHttpVersionSent = "HTTP/1.1";
inline constexpr std::int32_t kStatusPartialContent = 206;
inline constexpr std::int32_t kStatusNotModified = 304;
inline constexpr std::int32_t kStatusBadRequest = 400;
inline constexpr std::int32_t kStatusUnauthorized = 401;
inline constexpr std::int32_t kStatusLengthRequired = 411;
inline constexpr std::int32_t kStatusRequestEntityTooLarge = 413;
inline constexpr std::int32_t kStatusRangeNotSatisfiable = 416;
// The table has no text for 416; this answer names its reason itself.
inline constexpr std::string_view kRangeNotSatisfiableText = "Range Not Satisfiable";
inline constexpr std::int32_t kStatusInternalServerError = 500;
inline constexpr std::int32_t kStatusNotImplemented = 501;
inline constexpr std::int32_t kStatusServiceUnavailable = 503;
inline constexpr std::string_view kConnectionClose = "close";
inline constexpr std::string_view kConnectionKeepAliveRequest = "Keep-alive";
inline constexpr std::string_view kConnectionKeepAlive = "keep-alive";

// ---- Header names ----------------------------------------------------------

inline constexpr std::string_view kHeaderAccept = "Accept";
inline constexpr std::string_view kHeaderAcceptCharSet = "Accept-Charset";
inline constexpr std::string_view kHeaderAcceptEncoding = "Accept-Encoding";
inline constexpr std::string_view kHeaderAcceptLanguage = "Accept-Language";
inline constexpr std::string_view kHeaderAuthorization = "Authorization";
inline constexpr std::string_view kHeaderCacheControl = "Cache-control";
inline constexpr std::string_view kHeaderConnection = "Connection";
inline constexpr std::string_view kHeaderContentEncoding = "Content-Encoding";
inline constexpr std::string_view kHeaderContentLanguage = "Content-Language";
inline constexpr std::string_view kHeaderContentLength = "Content-Length";
inline constexpr std::string_view kHeaderContentRange = "Content-Range";
inline constexpr std::string_view kHeaderContentType = "Content-Type";
inline constexpr std::string_view kHeaderContentVersion = "Content-Version";
inline constexpr std::string_view kHeaderCookie = "Cookie";
inline constexpr std::string_view kHeaderDate = "Date";
inline constexpr std::string_view kHeaderExpires = "Expires";
inline constexpr std::string_view kHeaderFrom = "From";
inline constexpr std::string_view kHeaderHost = "Host";
inline constexpr std::string_view kHeaderLastModified = "Last-Modified";
inline constexpr std::string_view kHeaderLocation = "Location";
inline constexpr std::string_view kHeaderPragma = "Pragma";
inline constexpr std::string_view kHeaderETag = "ETag";
inline constexpr std::string_view kHeaderIfNoneMatch = "If-None-Match";
inline constexpr std::string_view kHeaderIfRange = "If-Range";
inline constexpr std::string_view kHeaderRange = "Range";
inline constexpr std::string_view kHeaderReferer = "Referer";
inline constexpr std::string_view kHeaderServer = "Server";
inline constexpr std::string_view kHeaderSetCookie = "Set-Cookie";
inline constexpr std::string_view kHeaderTransferEncoding = "Transfer-Encoding";
inline constexpr std::string_view kHeaderUserAgent = "User-Agent";
inline constexpr std::string_view kHeaderWWWAuthenticate = "WWW-Authenticate";

// The only transfer coding read: the body as it is, framed by Content-Length.
inline constexpr std::string_view kIdentityCoding = "identity";

// Unit of the only Range form that is read.
inline constexpr std::string_view kRangeUnitBytes = "bytes";

// ---- Cookie attribute names, as written in a Set-Cookie line ---------------

inline constexpr std::string_view kCookiePath = "path";
inline constexpr std::string_view kCookieExpires = "expires";
inline constexpr std::string_view kCookieDomain = "domain";
inline constexpr std::string_view kCookieSecure = "secure";
inline constexpr std::string_view kCookieComment = "comment";
inline constexpr std::string_view kCookieVersion = "version";

// ---- Authorization ---------------------------------------------------------

inline constexpr std::string_view kBasicScheme = "Basic";
inline constexpr std::string_view kFormUrlEncoded = "application/x-www-form-urlencoded";
inline constexpr std::string_view kAnyDocument = "*";
inline constexpr std::string_view kBasicRealmPrefix = "Basic realm=";

// ---- Exception texts -------------------------------------------------------

inline constexpr std::string_view kErrUnevenSizeInDecodeToStream = "Uneven size in DecodeToStream.";
inline constexpr std::string_view kErrParsingCommand = "Error in parsing command.";
inline constexpr std::string_view kErrHeaderTooLarge = "Request header too large.";
inline constexpr std::string_view kErrUnsupportedAuthorisationScheme = "Unsupported authorization scheme.";
inline constexpr std::string_view kErrHeaderAlreadyWritten = "Header has already been written.";
inline constexpr std::string_view kErrCannotSwitchSessionState =
    "Cannot change session state when the server is active.";

// ---- MIME table ------------------------------------------------------------

inline constexpr std::string_view kDefaultMimeType = "application/octet-stream";
inline constexpr std::string_view kErrExtensionIsEmpty = "Extension is empty";
inline constexpr std::string_view kErrMimetypeIsEmpty = "Mimetype is empty";
inline constexpr std::string_view kErrExtensionAlreadyExits = "Extension already exits";

// ---- Sessions ----------------------------------------------------------------

inline constexpr std::string_view kSessionCookieName = "IDHTTPSESSIONID";
inline constexpr std::string_view kSessionIdAlphabet =
    "qwertzuiopasdfghjklyxcvbnmQWERTZUIOPASDFGHJKLYXCVBNM1234567890";
inline constexpr std::size_t kSessionIdLength = 15;
// The cleaner looks for idle sessions once per this many milliseconds.
inline constexpr int kSessionCleanerInterval = 1000;

// ---- Engine's own answers ------------------------------------------------------

inline constexpr std::string_view kCannotOpenFile = "Cannot open file \"%s\". %s";
// The body of an answer the engine gives itself: the status text as a page.
inline constexpr std::string_view kErrorPagePattern =
    "<html><head><title>Error</title></head><body><h1>%s</h1></body></html>";

// ---- Status texts ----------------------------------------------------------

struct StatusTextEntry {
    std::int32_t code;
    std::string_view text;
};

// The wording is part of what clients see, odd spellings included.
inline constexpr auto kStatusTexts = std::to_array<StatusTextEntry>({
    {100, "Continue"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {301, "Moved Permanently"},
    {302, "Moved Temporarily"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method not allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity To Long"},
    {414, "Request-URI Too Long. 256 Chars max"},
    {415, "Unsupported Media Type"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway timeout"},
    {505, "HTTP version not supported"},
});

inline constexpr std::string_view kUnknownStatusText = "Unknown Response Code";

// The reason phrase for a status code; codes outside the table share one text.
constexpr std::string_view StatusTextOf(std::int32_t code)
{
    for (const auto& entry : kStatusTexts)
        if (entry.code == code)
            return entry.text;
    return kUnknownStatusText;
}

}  // namespace lumarind
