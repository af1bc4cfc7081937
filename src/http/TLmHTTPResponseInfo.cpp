#include "http/TLmHTTPResponseInfo.h"

#include <utility>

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

}  // namespace lumarind
