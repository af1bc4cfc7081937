#include "http/TLmCustomHTTPServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

#include "http/BasicAuth.h"
#include "http/ELmHTTPServerError.h"
#include "http/HttpConstants.h"
#include "http/HttpText.h"
#include "http/RequestTarget.h"
#include "tcp/ELmException.h"
#include "tcp/TLmIOHandlerSocket.h"
#include "tcp/TLmTCPServerConnection.h"
#include "tcp/TcpConstants.h"
#include "tcp/TextUtil.h"
#include "tcp/UniqueFd.h"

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

// Step 8 to 13 of a request: query, parameters, cookies, version, document
// and credentials.
void completeRequest(TLmHTTPRequestInfo& request, std::string target, const std::string& version, bool parseParams)
{
    request.QueryString = target;
    target = CutToken(request.QueryString, "?");
    if (!request.QueryString.empty())
        request.RawParams = request.RawParams.empty() ? request.QueryString
                                                      : request.RawParams + "&" + request.QueryString;
    if (parseParams)
        DecodeParams(LowerCase(request.ContentType) == kFormUrlEncoded ? request.RawParams : request.QueryString,
                     request.Params);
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

    std::string authorization = request.HeaderLines.ValueOf(kHeaderAuthorization);
    request.HasAuthorization = !authorization.empty();
    if (request.HasAuthorization) {
        const std::string scheme = CutToken(authorization, " ");
        if (!SameText(scheme, kBasicScheme))
            throw ELmHTTPUnsupportedAuthorisationScheme();
        BasicCredentials credentials = DecodeBasicCredentials(authorization);
        request.AuthUserName = std::move(credentials.userName);
        request.AuthPassword = std::move(credentials.password);
    }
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

std::shared_ptr<TLmHTTPSession> TLmCustomHTTPServer::OpenSession(TLmPeerThread& AThread,
                                                                 TLmHTTPResponseInfo& AResponseInfo,
                                                                 TLmHTTPRequestInfo& ARequestInfo)
{
    if (!sessionState_)
        return nullptr;
    std::shared_ptr<TLmHTTPSession> session;
    if (OnCreateSession)
        OnCreateSession(AThread, session);
    if (session)
        sessionList_.AddSession(session);
    else
        session = sessionList_.NewUniqueSession(ARequestInfo.RemoteAddress);

    TLmServerCookie& cookie = AResponseInfo.Cookies.AddServerCookie();
    cookie.CookieName = kSessionCookieName;
    cookie.Value = session->SessionID;
    cookie.Path = "/";
    cookie.MaxAge = kNoMaxAge;
    AResponseInfo.Session = session;
    ARequestInfo.Session = session;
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

std::shared_ptr<TLmHTTPSession> TLmCustomHTTPServer::LookUpSession(TLmPeerThread& AThread,
                                                                   TLmHTTPRequestInfo& ARequestInfo,
                                                                   TLmHTTPResponseInfo& AResponseInfo,
                                                                   bool& continueProcessing)
{
    continueProcessing = true;
    std::shared_ptr<TLmHTTPSession> session;
    if (sessionState_) {
        for (std::size_t i = 0; i < ARequestInfo.Cookies.size() && !session; ++i) {
            const TLmCookieRFC2109& cookie = ARequestInfo.Cookies[i];
            if (!SameText(cookie.CookieName, kSessionCookieName))
                continue;
            session = sessionList_.FindSession(cookie.Value, ARequestInfo.RemoteAddress);
            if (!session && OnInvalidSession)
                OnInvalidSession(AThread, ARequestInfo, AResponseInfo, continueProcessing, cookie.Value);
        }
    }
    if (AutoStartSession && continueProcessing && !session)
        session = OpenSession(AThread, AResponseInfo, ARequestInfo);
    ARequestInfo.Session = session;
    AResponseInfo.Session = session;
    return session;
}

// The response already writes to the thread's connection; the thread stays in the
// signature for handlers that override this.
std::int64_t TLmCustomHTTPServer::SendFile([[maybe_unused]] TLmPeerThread& AThread,
                                           TLmHTTPResponseInfo& AResponseInfo, const std::string& fileName)
{
    if (AResponseInfo.ContentType.empty())
        AResponseInfo.ContentType = mimeTable_.MimeTypeOf(fileName);
    const UniqueFd file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = file.valid() && S_ISDIR(info.st_mode) ? EISDIR : errno;
        throw ELmException(Format(kCannotOpenFile, {fileName, std::strerror(error)}));
    }
    AResponseInfo.SetContentLength(info.st_size);
    return AResponseInfo.SendHeaderAndFile(file.get(), info.st_size);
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
    bool close = !KeepAlive;
    try {
        connection.ReadTimeout = IdleTimeout;
        do
            close = ServeRequest(thread, close);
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

bool TLmCustomHTTPServer::ServeRequest(TLmPeerThread& thread, bool closeFlag)
{
    TLmTCPServerConnection& connection = *thread.PeerConnection();
    connection.SetReadDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(RequestTimeout));
    std::string requestLine = connection.ReadLine();
    const auto lastBlank = requestLine.rfind(' ');
    if (lastBlank == std::string::npos)
        throw ELmHTTPErrorParsingCommand();
    const std::string version = requestLine.substr(lastBlank + 1);
    std::string target = requestLine.substr(0, lastBlank);
    const std::string command = UpperCase(CutToken(target, " "));

    if (!isGetCommand(command) || !OnCommandGet) {
        connection.SetReadDeadline(std::nullopt);
        RaiseCommandOther(thread, command, target, version);
        return closeFlag;
    }

    TLmHTTPRequestInfo request;
    request.RequestLine = std::move(requestLine);
    request.RemoteAddress = remoteAddressOf(connection);
    request.Command = command;
    std::size_t headerBytes = 0;
    connection.ReadLinesUntil(
        [&](std::string&& line) {
            headerBytes += line.size();
            if (request.HeaderLines.size() == kMaxHeaderLines || headerBytes > kMaxHeaderBytes)
                throw ELmHTTPServerError(std::string(kErrHeaderTooLarge));
            request.HeaderLines.add(std::move(line));
        },
        "", true);
    connection.SetReadDeadline(std::nullopt);
    request.ParseHeaderLines();

    if (request.ContentLength() > kMaxRequestBody || !ReadBody(thread, request)) {
        AnswerTooLarge(thread);
        return true;
    }
    completeRequest(request, std::move(target), version, ParseParams);

    TLmHTTPResponseInfo response(&connection);
    response.SetCloseAfterResponse(!(KeepAlive && SameText(request.Connection, kConnectionKeepAliveRequest)));
    bool continueProcessing = true;
    LookUpSession(thread, request, response, continueProcessing);
    if (!Trim(ServerSoftware).empty())
        response.Server = ServerSoftware;
    if (continueProcessing) {
        try {
            RaiseCommandGet(thread, request, response);
        } catch (const ELmSocketError&) {
            throw;
        } catch (const std::exception& error) {
            response.SetStatusCode(kStatusInternalServerError);
            response.ContentText = error.what();
        }
    }
    if (!response.HeaderWritten)
        response.SendHeader();
    if (!response.ContentText.empty() || response.ContentStream())
        response.SendContent();
    return response.CloseAfterResponse();
}

// Reads the body into the supplied stream or a text stream of its own; false
// when a body sent without a length turns out larger than the limit.
bool TLmCustomHTTPServer::ReadBody(TLmPeerThread& thread, TLmHTTPRequestInfo& request)
{
    TLmTCPServerConnection& connection = *thread.PeerConnection();
    std::unique_ptr<std::iostream> supplied;
    if (OnCreatePostStream)
        OnCreatePostStream(thread, supplied);
    const bool bodyFollows =
        request.ContentLength() > 0 || (request.Command == "POST" && !request.HasContentLength());
    if (!bodyFollows && !supplied) {
        // Most requests have no body: no stream to build, nothing to read.
        request.BodyText.clear();
        request.RawParams.clear();
        return true;
    }
    std::stringstream own;
    std::iostream& stream = supplied ? *supplied : own;
    if (request.ContentLength() > 0) {
        connection.ReadToStream(stream, request.ContentLength(), false);
    } else if (bodyFollows) {
        const auto start = stream.tellp();
        connection.ReadToStream(stream, kMaxRequestBody + 1, true);
        if (stream.tellp() - start > kMaxRequestBody)
            return false;
    }
    if (auto* text = supplied ? dynamic_cast<std::stringstream*>(supplied.get()) : &own) {
        request.BodyText = text->str();
        request.RawParams = request.BodyText;
    }
    request.PostStream = std::move(supplied);
    return true;
}

void TLmCustomHTTPServer::AnswerTooLarge(TLmPeerThread& thread)
{
    TLmHTTPResponseInfo response(thread.PeerConnection());
    response.SetCloseAfterResponse(true);
    response.SetStatusCode(kStatusRequestEntityTooLarge);
    response.ContentText = Format(kErrorPagePattern, {response.StatusText});
    response.SendContent();
}

}  // namespace lumarind
