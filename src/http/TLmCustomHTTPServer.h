#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "http/BodyBudget.h"
#include "http/TLmHTTPRequestInfo.h"
#include "http/TLmHTTPResponseInfo.h"
#include "http/TLmHTTPSessionCleanerThread.h"
#include "http/TLmHTTPSessionList.h"
#include "http/TLmMimeTable.h"
#include "tcp/TLmTCPServer.h"

namespace lumarind {

using TLmHTTPGetEvent =
    std::function<void(TLmPeerThread& thread, TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response)>;
using TLmHTTPOtherEvent = std::function<void(TLmPeerThread& Thread, const std::string& asCommand,
                                             const std::string& asData, const std::string& asVersion)>;
using TOnCreatePostStream = std::function<void(TLmPeerThread& sender, std::unique_ptr<std::iostream>& VPostStream)>;
using TOnCreateSession =
    std::function<void(TLmPeerThread& sender, std::shared_ptr<TLmHTTPSession>& VHTTPSession)>;
// Raised only for a request whose body is about to be read, before any of it
// is: false refuses the request with the answer the handler put on the
// response, which the engine then sends before it closes the connection
// without reading the body.
using TLmHTTPCheckRequestEvent =
    std::function<bool(TLmPeerThread& thread, TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response)>;
using TLmHTTPInvalidSessionEvent =
    std::function<void(TLmPeerThread& Thread, TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response,
                       bool& VContinueProcessing, const std::string& invalidSessionId)>;

// The HTTP engine on the TCP server: every accepted connection is read
// request by request, each turned into a request and a response record,
// handed to OnCommandGet (GET, POST, HEAD) or OnCommandOther, and answered;
// then the connection is closed. Requests whose body the engine cannot frame
// or hold, and methods it does not serve, get the engine's own error answer.
class TLmCustomHTTPServer : public TLmTCPServer {
public:
    TLmCustomHTTPServer();
    // Shuts down as a last resort; an owner calls Shutdown first.
    ~TLmCustomHTTPServer() override;

    // Also starts and stops the session machinery.
    void SetActive(bool value) override;
    // Ends the sessions, then stops as the TCP server does.
    void Shutdown() override;

    bool AutoStartSession = false;
    bool KeepAlive = false;
    bool ParseParams = true;
    std::string ServerSoftware;
    int SessionTimeOut = 0;  // milliseconds
    // A request's line and header must arrive within RequestTimeout, and
    // every read or write must make progress within IdleTimeout (ms).
    int RequestTimeout = kRequestTimeout;
    int IdleTimeout = kIdleTimeout;
    // Bytes that the bodies of all requests under way may hold together.
    std::int64_t MaxBodiesInFlight = kMaxBodiesInFlight;
    bool SessionState() const { return sessionState_; }
    // Raises ELmHTTPCannotSwitchSessionStateWhenActive while active.
    void SetSessionState(bool value);

    TLmHTTPGetEvent OnCommandGet;
    TLmHTTPCheckRequestEvent OnCheckRequest;
    TLmHTTPOtherEvent OnCommandOther;
    TOnCreatePostStream OnCreatePostStream;
    TOnCreateSession OnCreateSession;
    TLmHTTPInvalidSessionEvent OnInvalidSession;
    TLmSessionEvent OnSessionStart;
    TLmSessionEvent OnSessionEnd;

    TLmMimeTable& MimeTable() { return mimeTable_; }
    TLmHTTPDefaultSessionList& SessionList() { return sessionList_; }

    // Starts a session for the request and puts its cookie on the response;
    // none while sessions are off.
    std::shared_ptr<TLmHTTPSession> OpenSession(TLmPeerThread& thread, TLmHTTPResponseInfo& response,
                                                TLmHTTPRequestInfo& request);
    // Ends the session of that identifier, whatever its address.
    bool CloseSession(const std::string& sessionID);
    // Finds the request's session by its cookie (or starts one); clears
    // `continueProcessing` when an OnInvalidSession handler says so.
    std::shared_ptr<TLmHTTPSession> LookUpSession(TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                                                  TLmHTTPResponseInfo& response, bool& continueProcessing);

    // Completes the response for the file, sends the header, then the file as
    // it was when opened; returns the bytes sent.
    virtual std::int64_t SendFile(TLmPeerThread& thread, TLmHTTPResponseInfo& response,
                                  const std::string& fileName);
    // The same for a request that may ask for one part of the file (`range`:
    // its Range header, empty for none): a part is answered 206 with its
    // Content-Range, a range wholly beyond the file 416 without the file;
    // anything else gets the whole file, exactly as SendFile sends it.
    std::int64_t SendFileRange(TLmPeerThread& thread, TLmHTTPResponseInfo& response,
                               const std::string& fileName, std::string_view range);

protected:
    bool ExecutePeer(TLmPeerThread& thread) override;
    // Accepted sockets take the send time-out over from the listening one.
    void BindingReady(TLmSocketHandle& binding) override;

    virtual void RaiseCommandGet(TLmPeerThread& thread, TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response);
    virtual void RaiseCommandOther(TLmPeerThread& thread, const std::string& command, const std::string& data,
                                   const std::string& version);

private:
    // One request of the connection; true when the connection is to close
    // after it.
    bool ServeRequest(TLmPeerThread& thread);
    // Before a body is read: OnCheckRequest, then the body budget. False when
    // the request was refused, answered and its connection closed.
    bool AdmitBody(TLmPeerThread& thread, TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response,
                   BodyBudget::Charge& charge);
    void ReadBody(TLmPeerThread& thread, TLmHTTPRequestInfo& request);
    // Sends the engine's own error page and closes the connection; the
    // request's remaining bytes stay unread.
    void AnswerAndClose(TLmPeerThread& thread, std::int32_t status, bool headerOnly);
    // Answers, closes, then raises the failure that made the request unreadable.
    [[noreturn]] void AnswerAndRethrow(TLmPeerThread& thread, std::int32_t status, bool headerOnly,
                                       std::exception_ptr failure);
    void StartSessions();
    void StopSessions();

    bool sessionState_ = false;
    TLmMimeTable mimeTable_;
    TLmHTTPDefaultSessionList sessionList_;
    BodyBudget bodyBudget_;
    std::unique_ptr<TLmHTTPSessionCleanerThread, TLmThreadDeleter> cleanerThread_;
};

// The server as the host application places it.
class TLmHTTPServer : public TLmCustomHTTPServer {
public:
    using TLmCustomHTTPServer::TLmCustomHTTPServer;
};

}  // namespace lumarind
