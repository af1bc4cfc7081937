#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "http/HttpConstants.h"
#include "http/TLmResponseHeaderInfo.h"
#include "http/TLmServerCookies.h"

namespace lumarind {

class TLmHTTPSession;
class TLmTCPConnection;

// The answer to one HTTP request: starts as an empty 200 reply that the
// request handler fills; the engine sends it and then destroys it.
class TLmHTTPResponseInfo : public TLmResponseHeaderInfo {
public:
    // `connection` is where the response will be written; the response does
    // not own it.
    explicit TLmHTTPResponseInfo(TLmTCPConnection* connection);

    // Assigning a status also sets StatusText from the status table; 404
    // also sets CloseAfterResponse.
    std::int32_t StatusCode() const { return statusCode_; }
    void SetStatusCode(std::int32_t code);

    // Assigning also sets Connection to "close" or "keep-alive".
    bool CloseAfterResponse() const { return closeAfterResponse_; }
    void SetCloseAfterResponse(bool close);

    // Body taken from a stream, read from its start in chunks when sent, so a
    // file is never held in memory whole; nullptr when none.
    std::istream* ContentStream() const { return contentStream_; }
    // Both setters release any previous stream first.
    // Hands the stream over: the response frees it once it has been sent or
    // when the response is destroyed (OwnsContentStream true).
    void SetContentStream(std::unique_ptr<std::istream> stream);
    // Lends a stream that the caller keeps alive until it has been sent or the
    // response is destroyed; the response never frees it (OwnsContentStream
    // false).
    void SetContentStream(std::istream& stream);
    bool OwnsContentStream() const { return ownsContentStream_; }
    // Frees ContentStream when the response owns it; in both cases the
    // response holds no stream afterwards.
    void ReleaseContentStream();

    // Rebuilds HeaderLines from the fields: the entity lines, then Server,
    // Location and, with a Realm, the Basic challenge (which makes it a 401).
    void BuildHeaderLines();
    // Sends the status line, the header lines, one Set-Cookie line per cookie
    // and the empty line, in one piece. Raises ELmHTTPHeaderAlreadyWritten on
    // a second call.
    void SendHeader();
    // Sends the header when not yet sent, then ContentStream or ContentText
    // (unless HeaderOnly).
    void SendContent();
    // Sends the header, then `size` bytes of an open file from byte `offset`
    // on (none when HeaderOnly); returns the file bytes sent.
    std::int64_t SendHeaderAndFile(int fileHandle, std::int64_t size, std::int64_t offset = 0);

    // Set for the answer to a HEAD request: the header goes out as it would
    // for GET, Content-Length included, and no body byte ever follows.
    bool HeaderOnly = false;
    std::string Realm;
    TLmTCPConnection* const PeerConnection;
    TLmServerCookies Cookies;
    std::string ContentText;
    bool HeaderWritten = false;
    std::string StatusText;
    // Shared with the session list; see TLmHTTPRequestInfo::Session.
    std::shared_ptr<TLmHTTPSession> Session;

private:
    std::int32_t statusCode_ = 0;
    bool closeAfterResponse_ = false;
    std::unique_ptr<std::istream> ownedContentStream_;
    std::istream* contentStream_ = nullptr;
    bool ownsContentStream_ = true;
};

}  // namespace lumarind
