#include "http/TLmHTTPResponseInfo.h"

#include <utility>

#include "http/ELmHTTPServerError.h"
#include "http/HttpDate.h"
#include "tcp/TLmTCPConnection.h"
#include "base/TryFinally.h"

namespace lumarind {

TLmHTTPResponseInfo::TLmHTTPResponseInfo(TLmTCPConnection* connection) : PeerConnection(connection)
{
    Server = kDefaultServerSoftware;
    SetStatusCode(kDefaultStatusCode);
}

void TLmHTTPResponseInfo::SetStatusCode(std::int32_t code)
{
    statusCode_ = code;
    StatusText = StatusTextOf(code);
    // A missing document ends the connection whatever keep-alive allowed.
    if (code == kStatusNotFound)
        SetCloseAfterResponse(true);
}

void TLmHTTPResponseInfo::SetCloseAfterResponse(bool close)
{
    closeAfterResponse_ = close;
    Connection = close ? kConnectionClose : kConnectionKeepAlive;
}

void TLmHTTPResponseInfo::SetContentStream(std::unique_ptr<std::istream> stream)
{
    ReleaseContentStream();
    ownedContentStream_ = std::move(stream);
    contentStream_ = ownedContentStream_.get();
    ownsContentStream_ = true;
}

void TLmHTTPResponseInfo::SetContentStream(std::istream& stream)
{
    ReleaseContentStream();
    contentStream_ = &stream;
    ownsContentStream_ = false;
}

void TLmHTTPResponseInfo::ReleaseContentStream()
{
    ownedContentStream_.reset();
    contentStream_ = nullptr;
}

namespace {

std::int64_t streamSize(std::istream& stream)
{
    stream.clear();
    stream.seekg(0, std::ios::end);
    const std::int64_t size = stream.tellg();
    stream.seekg(0, std::ios::beg);
    return size < 0 ? 0 : size;
}

}  // namespace

void TLmHTTPResponseInfo::BuildHeaderLines()
{
    const auto store = [this](std::string_view name, std::string_view value) {
        if (!value.empty())
            HeaderLines.StoreValue(name, value);
    };
    const auto storeDate = [&](std::string_view name, double value) {
        if (value > 0)
            store(name, FormatHTTPDate(value));
    };
    const auto storeLength = [&] {
        if (ContentLength() >= 0)
            store(kHeaderContentLength, std::to_string(ContentLength()));
    };

    HeaderLines.clear();
    store(kHeaderConnection, Connection);
    store(kHeaderContentVersion, ContentVersion);
    store(kHeaderContentEncoding, ContentEncoding);
    store(kHeaderContentLanguage, ContentLanguage);
    store(kHeaderContentType, ContentType);
    storeLength();
    store(kHeaderCacheControl, CacheControl);
    storeDate(kHeaderDate, Date);
    storeDate(kHeaderExpires, Expires);
    storeDate(kHeaderLastModified, LastModified);
    store(kHeaderPragma, Pragma);
    for (const std::string& line : CustomHeaders)
        HeaderLines.add(line);

    store(kHeaderServer, Server);
    store(kHeaderContentType, ContentType);
    store(kHeaderLocation, Location);
    storeLength();
    storeDate(kHeaderLastModified, LastModified);

    if (!Realm.empty()) {
        SetStatusCode(kStatusUnauthorized);
        store(kHeaderWWWAuthenticate, std::string(kBasicRealmPrefix) + "\"" + Realm + "\"");
        if (ContentLength() == kUnknownContentLength) {
            ContentText = "<HTML><BODY><B>" + std::to_string(StatusCode()) + " " + StatusText + "</B></BODY></HTML>";
            SetContentLength(static_cast<std::int64_t>(ContentText.size()));
        }
    }
}

void TLmHTTPResponseInfo::SendHeader()
{
    if (HeaderWritten)
        throw ELmHTTPHeaderAlreadyWritten();
    HeaderWritten = true;
    if (ContentLength() == kUnknownContentLength) {
        if (!ContentText.empty())
            SetContentLength(static_cast<std::int64_t>(ContentText.size()));
        else if (contentStream_)
            SetContentLength(streamSize(*contentStream_));
    }
    BuildHeaderLines();

    TLmTCPConnection& connection = *PeerConnection;
    connection.BeginBufferedWrite();
    TryFinally(
        [&] {
            connection.WriteLine(std::string(kHttpVersionSent) + " " + std::to_string(StatusCode()) + " " +
                                 StatusText);
            for (const std::string& line : HeaderLines)
                connection.WriteLine(line);
            for (std::size_t i = 0; i < Cookies.size(); ++i)
                connection.WriteLine(std::string(kHeaderSetCookie) + ": " + Cookies[i].ServerText());
            connection.WriteLine();
        },
        [&] { connection.EndBufferedWrite(); });
}

std::int64_t TLmHTTPResponseInfo::SendHeaderAndFile(int fileHandle, std::int64_t size, std::int64_t offset)
{
    TLmTCPConnection& connection = *PeerConnection;
    if (HeaderOnly) {
        SendHeader();
        return 0;
    }
    // The header waits in the socket for the file's first bytes: a small
    // picture then leaves in one segment with its header, not in two.
    connection.SetMoreFollows(size > 0);
    TryFinally([&] { SendHeader(); }, [&] { connection.SetMoreFollows(false); });
    return connection.WriteFileContents(fileHandle, size, offset);
}

void TLmHTTPResponseInfo::SendContent()
{
    if (!HeaderWritten)
        SendHeader();
    // For HEAD the length was announced; the body itself stays behind.
    if (!HeaderOnly && contentStream_)
        PeerConnection->WriteFromStream(*contentStream_);
    else if (!HeaderOnly && !ContentText.empty())
        PeerConnection->WriteText(ContentText);
    ContentText.clear();
    ReleaseContentStream();
}

}  // namespace lumarind
