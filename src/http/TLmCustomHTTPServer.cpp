#include "http/TLmCustomHTTPServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <sstream>

#include "http/BasicAuth.h"
#include "http/BodyFraming.h"
#include "http/ByteRange.h"
#include "http/ELmHTTPServerError.h"
#include "http/HttpConstants.h"
#include "http/HttpText.h"
#include "http/LingeringClose.h"
#include "http/RequestTarget.h"
#include "tcp/TcpExceptions.h"
#include "tcp/TLmIOHandlerSocket.h"
#include "tcp/TLmTCPServerConnection.h"
#include "tcp/TcpConstants.h"
#include "base/TextUtil.h"
#include "base/UniqueFd.h"

namespace lumarind {

namespace {

bool isGetCommand(std::string_view command)
{
    return command == "GET" || command == "POST" || command == "HEAD";
}

std::string remoteAddressOf(TLmTCPConnection& connection)
{
    const TLmIOHandlerSocket* socket = connection.SocketHandler();
    return socket && socket->SocketBinding() ? socket->SocketBinding()->RemoteIP : std::string();
}

// Basic credentials from the "Authorization" header. One the engine cannot use
// (another scheme, credentials that do not decode, none at all) is marked as
// such and leaves the credentials empty, for the handler to judge.
void readCredentials(TLmHTTPRequestInfo& request)
{
    std::string authorization = request.HeaderLines.ValueOf(kHeaderAuthorization);
    request.HasAuthorization = !authorization.empty();
    if (!request.HasAuthorization)
        return;
    const std::string scheme = CutToken(authorization, " ");
    if (SameText(scheme, kBasicScheme) && !authorization.empty()) {
        try {
            BasicCredentials credentials = DecodeBasicCredentials(authorization);
            request.AuthUserName = std::move(credentials.userName);
            request.AuthPassword = std::move(credentials.password);
            return;
        } catch (const ELmException&) {
            // not Base64: unusable like any other scheme
        }
    }
    request.AuthorizationUnusable = true;
}

// What the header says about the request: query, cookies, version, document
// and credentials; all known before a body is read, so that a request can be
// judged before its body takes any memory.
void identifyRequest(TLmHTTPRequestInfo& request, std::string target, const std::string& version)
{
    request.QueryString = target;
    target = CutToken(request.QueryString, "?");
    request.ReadRequestCookies();
    request.Version = version;

    if (target == kAnyDocument) {
        request.Document = target;
    } else {
        TargetDocument document = DocumentOfTarget(target);
        request.Document = std::move(document.document);
        if (!document.host.empty() && request.Host.empty())
            request.Host = std::move(document.host);
    }
    readCredentials(request);
}

// Whether the body is form parameters; a charset or other parameter after the
// type still counts.
bool isFormBody(const TLmHTTPRequestInfo& request)
{
    std::string_view type = request.ContentType;
    return SameText(Trim(type.substr(0, type.find(';'))), kFormUrlEncoded);
}

// The parameters, once the body is in: those of a form body, then the query's.
void decodeParameters(TLmHTTPRequestInfo& request, bool parseParams)
{
    if (!request.QueryString.empty())
        request.RawParams = request.RawParams.empty() ? request.QueryString
                                                      : request.RawParams + "&" + request.QueryString;
    if (parseParams)
        DecodeParams(LowerCase(request.ContentType) == kFormUrlEncoded ? request.RawParams : request.QueryString,
                     request.Params);
}

// Runs a handler; an exception other than a socket error becomes a 500 with
// its message, and counts as false.
bool raiseGuarded(TLmHTTPResponseInfo& response, const std::function<bool()>& handler)
{
    try {
        return handler();
    } catch (const ELmSocketError&) {
        throw;
    } catch (const std::exception& error) {
        response.SetStatusCode(kStatusInternalServerError);
        response.ContentText = error.what();
        return false;
    }
}

// Writes the response as the handler left it: the header unless sent
// already, then the body it holds.
void sendResponse(TLmHTTPResponseInfo& response)
{
    if (!response.HeaderWritten)
        response.SendHeader();
    if (!response.ContentText.empty() || response.ContentStream())
        response.SendContent();
}

}  // namespace

TLmCustomHTTPServer::TLmCustomHTTPServer()
{
    SetDefaultPort(kDefaultHTTPPort);
}

TLmCustomHTTPServer::~TLmCustomHTTPServer()
{
    TLmCustomHTTPServer::Shutdown();
}

void TLmCustomHTTPServer::Shutdown()
{
    StopSessions();
    TLmTCPServer::Shutdown();
    sessionList_.ClearSessions();  // any a last request opened meanwhile
}

void TLmCustomHTTPServer::SetActive(bool value)
{
    if (value == Active())
        return;
    if (value) {
        StartSessions();
        try {
            TLmTCPServer::SetActive(true);
        } catch (...) {
            StopSessions();  // an inactive server keeps no cleaner running
            throw;
        }
    } else {
        StopSessions();
        TLmTCPServer::SetActive(false);
        // A request still under way when the sessions were ended may have
        // opened one since; now that no request runs, end that one too.
        sessionList_.ClearSessions();
    }
}

void TLmCustomHTTPServer::SetSessionState(bool value)
{
    if (Active())
        throw ELmHTTPCannotSwitchSessionStateWhenActive();
    sessionState_ = value;
}

void TLmCustomHTTPServer::StartSessions()
{
    if (SessionTimeOut != 0)
        sessionList_.SessionTimeout = SessionTimeOut;
    else
        sessionState_ = false;
    sessionList_.OnSessionStart = OnSessionStart;
    sessionList_.OnSessionEnd = OnSessionEnd;
    if (sessionState_) {
        cleanerThread_ = MakeThread<TLmHTTPSessionCleanerThread>(sessionList_);
        cleanerThread_->StartThread();
    }
}

void TLmCustomHTTPServer::StopSessions()
{
    if (cleanerThread_) {
        cleanerThread_->Stop();
        cleanerThread_->TerminateAndWaitFor();
        cleanerThread_.reset();
    }
    sessionList_.ClearSessions();
}

std::shared_ptr<TLmHTTPSession> TLmCustomHTTPServer::OpenSession(TLmPeerThread& thread,
                                                                 TLmHTTPResponseInfo& response,
                                                                 TLmHTTPRequestInfo& request)
{
    if (!sessionState_)
        return nullptr;
    std::shared_ptr<TLmHTTPSession> session;
    if (OnCreateSession)
        OnCreateSession(thread, session);
    if (session)
        sessionList_.AddSession(session);
    else
        session = sessionList_.NewUniqueSession(request.RemoteAddress);

    TLmServerCookie& cookie = response.Cookies.AddServerCookie();
    cookie.CookieName = kSessionCookieName;
    cookie.Value = session->SessionID;
    cookie.Path = "/";
    cookie.MaxAge = kNoMaxAge;
    response.Session = session;
    request.Session = session;
    return session;
}

bool TLmCustomHTTPServer::CloseSession(const std::string& sessionID)
{
    const auto session = sessionList_.FindSession(sessionID, "");
    if (!session)
        return false;
    sessionList_.EndSession(session);
    return true;
}

std::shared_ptr<TLmHTTPSession> TLmCustomHTTPServer::LookUpSession(TLmPeerThread& thread,
                                                                   TLmHTTPRequestInfo& request,
                                                                   TLmHTTPResponseInfo& response,
                                                                   bool& continueProcessing)
{
    continueProcessing = true;
    std::shared_ptr<TLmHTTPSession> session;
    if (sessionState_) {
        for (std::size_t i = 0; i < request.Cookies.size() && !session; ++i) {
            const TLmCookieRFC2109& cookie = request.Cookies[i];
            if (!SameText(cookie.CookieName, kSessionCookieName))
                continue;
            session = sessionList_.FindSession(cookie.Value, request.RemoteAddress);
            if (!session && OnInvalidSession)
                OnInvalidSession(thread, request, response, continueProcessing, cookie.Value);
        }
    }
    if (AutoStartSession && continueProcessing && !session)
        session = OpenSession(thread, response, request);
    request.Session = session;
    response.Session = session;
    return session;
}

// The response already writes to the thread's connection; the thread stays in the
// signature for handlers that override this.
std::int64_t TLmCustomHTTPServer::SendFile(TLmPeerThread& thread, TLmHTTPResponseInfo& response,
                                           const std::string& fileName)
{
    return SendFileRange(thread, response, fileName, {});
}

std::int64_t TLmCustomHTTPServer::SendFileRange([[maybe_unused]] TLmPeerThread& thread,
                                                TLmHTTPResponseInfo& response, const std::string& fileName,
                                                std::string_view range)
{
    if (response.ContentType.empty())
        response.ContentType = mimeTable_.MimeTypeOf(fileName);
    const UniqueFd file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = file.valid() && S_ISDIR(info.st_mode) ? EISDIR : errno;
        throw ELmException(Format(kCannotOpenFile, {fileName, std::strerror(error)}));
    }
    const std::int64_t size = info.st_size;
    const ByteRangeRequest asked = ParseByteRange(range, size);
    switch (asked.kind) {
    case ByteRangeRequest::Kind::Whole:
        response.SetContentLength(size);
        return response.SendHeaderAndFile(file.get(), size);
    case ByteRangeRequest::Kind::Part:
        response.SetStatusCode(kStatusPartialContent);
        response.CustomHeaders.StoreValue(kHeaderContentRange, ContentRangeValue(asked, size));
        response.SetContentLength(asked.length);
        return response.SendHeaderAndFile(file.get(), asked.length, asked.first);
    case ByteRangeRequest::Kind::Unsatisfiable:
        response.SetStatusCode(kStatusRangeNotSatisfiable);
        response.StatusText = kRangeNotSatisfiableText;
        response.CustomHeaders.StoreValue(kHeaderContentRange, ContentRangeValue(asked, size));
        response.ContentType = kDefaultContentType;
        response.ContentText = Format(kErrorPagePattern, {response.StatusText});
        response.SetContentLength(static_cast<std::int64_t>(response.ContentText.size()));
        break;
    }
    return 0;
}

void TLmCustomHTTPServer::RaiseCommandGet(TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                                          TLmHTTPResponseInfo& response)
{
    if (OnCommandGet)
        OnCommandGet(thread, request, response);
}

void TLmCustomHTTPServer::RaiseCommandOther(TLmPeerThread& thread, const std::string& command,
                                            const std::string& data, const std::string& version)
{
    if (OnCommandOther)
        OnCommandOther(thread, command, data, version);
}

void TLmCustomHTTPServer::BindingReady(TLmSocketHandle& binding)
{
    binding.SetSendTimeout(IdleTimeout);
    binding.SetSocketOption(IPPROTO_TCP, TCP_DEFER_ACCEPT, kDeferAcceptSeconds);
}

bool TLmCustomHTTPServer::ExecutePeer(TLmPeerThread& thread)
{
    TLmTCPServerConnection& connection = *thread.PeerConnection();
    try {
        connection.ReadTimeout = IdleTimeout;
        bool close = false;
        do
            close = ServeRequest(thread);
        while (!close);
    } catch (const ELmSocketError& error) {
        connection.CloseConnection();
        if (error.SocketErrorCode() == kWsaConnReset)
            return true;  // the browser went away: nothing to report
        throw;
    } catch (const ELmClosedSocket&) {
        connection.CloseConnection();
        return true;
    } catch (...) {
        connection.CloseConnection();
        throw;
    }
    connection.CloseConnection();
    return true;
}

bool TLmCustomHTTPServer::ServeRequest(TLmPeerThread& thread)
{
    TLmTCPServerConnection& connection = *thread.PeerConnection();
    connection.SetReadDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(RequestTimeout));
    std::string requestLine;
    try {
        requestLine = connection.ReadLine();
    } catch (const ELmReadLnMaxLineLengthExceeded&) {
        AnswerAndRethrow(thread, kStatusBadRequest, false, std::current_exception());
    }
    const auto lastBlank = requestLine.rfind(' ');
    if (lastBlank == std::string::npos)
        AnswerAndRethrow(thread, kStatusBadRequest, false, std::make_exception_ptr(ELmHTTPErrorParsingCommand()));
    const std::string version = requestLine.substr(lastBlank + 1);
    std::string target = requestLine.substr(0, lastBlank);
    const std::string command = UpperCase(CutToken(target, " "));

    if (!isGetCommand(command) || !OnCommandGet) {
        connection.SetReadDeadline(std::nullopt);
        RaiseCommandOther(thread, command, target, version);
        AnswerAndClose(thread, kStatusNotImplemented, false);
        return true;
    }

    TLmHTTPRequestInfo request;
    request.RequestLine = std::move(requestLine);
    request.RemoteAddress = remoteAddressOf(connection);
    request.Command = command;
    const bool headerOnly = command == "HEAD";
    std::size_t headerBytes = 0;
    try {
        connection.ReadLinesUntil(
            [&](std::string&& line) {
                headerBytes += line.size();
                if (request.HeaderLines.size() == kMaxHeaderLines || headerBytes > kMaxHeaderBytes)
                    throw ELmHTTPServerError(std::string(kErrHeaderTooLarge));
                request.HeaderLines.add(std::move(line));
            },
            "", true);
    } catch (const ELmReadLnMaxLineLengthExceeded&) {
        AnswerAndRethrow(thread, kStatusBadRequest, headerOnly, std::current_exception());
    } catch (const ELmHTTPServerError&) {
        AnswerAndRethrow(thread, kStatusBadRequest, headerOnly, std::current_exception());
    }
    connection.SetReadDeadline(std::nullopt);
    request.ParseHeaderLines();

    if (const std::int32_t refusal = BodyFramingStatus(request, command)) {
        AnswerAndClose(thread, refusal, headerOnly);
        return true;
    }
    if (request.ContentLength() > kMaxRequestBody) {
        AnswerAndClose(thread, kStatusRequestEntityTooLarge, headerOnly);
        return true;
    }
    identifyRequest(request, std::move(target), version);

    TLmHTTPResponseInfo response(&connection);
    response.HeaderOnly = headerOnly;
    response.SetCloseAfterResponse(!(KeepAlive && SameText(request.Connection, kConnectionKeepAliveRequest)));
    if (!Trim(ServerSoftware).empty())
        response.Server = ServerSoftware;

    BodyBudget::Charge bodyCharge;
    if (request.ContentLength() > 0 && !AdmitBody(thread, request, response, bodyCharge))
        return true;
    ReadBody(thread, request);
    decodeParameters(request, ParseParams);

    bool continueProcessing = true;
    LookUpSession(thread, request, response, continueProcessing);
    if (continueProcessing)
        raiseGuarded(response, [&] {
            RaiseCommandGet(thread, request, response);
            return true;
        });
    sendResponse(response);
    return response.CloseAfterResponse();
}

bool TLmCustomHTTPServer::AdmitBody(TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                                    TLmHTTPResponseInfo& response, BodyBudget::Charge& charge)
{
    TLmTCPServerConnection& connection = *thread.PeerConnection();
    if (OnCheckRequest && !raiseGuarded(response, [&] { return OnCheckRequest(thread, request, response); })) {
        sendResponse(response);
        CloseAfterUnreadRequest(connection, kLingerMilliseconds, kLingerMaxBytes);
        return false;
    }
    // A form body is held twice: as the body and as the parameters' text.
    const std::int64_t held = request.ContentLength() * (isFormBody(request) ? 2 : 1);
    if (!bodyBudget_.TryCharge(held, MaxBodiesInFlight, charge)) {
        AnswerAndClose(thread, kStatusServiceUnavailable, response.HeaderOnly);
        return false;
    }
    return true;
}

// Reads the body by its length into the supplied stream, or else as text of
// exactly that size: one allocation, which goes back to the system whole
// once the request is done.
void TLmCustomHTTPServer::ReadBody(TLmPeerThread& thread, TLmHTTPRequestInfo& request)
{
    TLmTCPServerConnection& connection = *thread.PeerConnection();
    std::unique_ptr<std::iostream> supplied;
    if (OnCreatePostStream)
        OnCreatePostStream(thread, supplied);
    const std::int64_t length = std::max<std::int64_t>(request.ContentLength(), 0);
    if (supplied) {
        connection.ReadToStream(*supplied, length, false);
        if (auto* text = dynamic_cast<std::stringstream*>(supplied.get()))
            request.BodyText = text->str();
        request.PostStream = std::move(supplied);
    } else {
        request.BodyText.resize(static_cast<std::size_t>(length));
        for (std::int64_t at = 0; at < length;) {
            const std::int64_t piece = std::min<std::int64_t>(length - at, std::max(connection.RecvBufferSize, 1));
            connection.ReadBytes(request.BodyText.data() + at, static_cast<std::size_t>(piece));
            at += piece;
        }
    }
    // Only a form body is parameters' text; any other keeps RawParams to the
    // query, so that a large upload is not held twice.
    if (isFormBody(request))
        request.RawParams = request.BodyText;
}

// A request whose line or header cannot be read still gets an answer; the
// failure then goes on to the peer thread as before.
void TLmCustomHTTPServer::AnswerAndRethrow(TLmPeerThread& thread, std::int32_t status, bool headerOnly,
                                           std::exception_ptr failure)
{
    AnswerAndClose(thread, status, headerOnly);
    std::rethrow_exception(failure);
}

void TLmCustomHTTPServer::AnswerAndClose(TLmPeerThread& thread, std::int32_t status, bool headerOnly)
{
    TLmTCPServerConnection& connection = *thread.PeerConnection();
    {
        TLmHTTPResponseInfo response(&connection);
        response.HeaderOnly = headerOnly;
        response.SetCloseAfterResponse(true);
        response.SetStatusCode(status);
        response.ContentText = Format(kErrorPagePattern, {response.StatusText});
        response.SendContent();
    }
    CloseAfterUnreadRequest(connection, kLingerMilliseconds, kLingerMaxBytes);
}

}  // namespace lumarind
