#pragma once

#include <string>

#include "base/ELmException.h"
#include "tcp/TcpTexts.h"

namespace lumarind {

// The errors of the TCP layer. Classes whose message never varies take it by
// default.

// The peer closed the connection: an expected end, not a failure.
class ELmConnClosedGracefully : public ELmSilentException {
public:
    using ELmSilentException::ELmSilentException;
    ELmConnClosedGracefully() : ELmSilentException(std::string(tcp_texts::kConnClosedGracefully)) {}
};

// Receive or send on a handler whose socket is already closed.
class ELmClosedSocket : public ELmException {
public:
    using ELmException::ELmException;
    ELmClosedSocket() : ELmException(std::string(tcp_texts::kDisconnected)) {}
};

class ELmReadTimeout : public ELmException {
public:
    using ELmException::ELmException;
    ELmReadTimeout() : ELmException(std::string(tcp_texts::kReadTimeout)) {}
};

class ELmReadLnMaxLineLengthExceeded : public ELmException {
public:
    using ELmException::ELmException;
    ELmReadLnMaxLineLengthExceeded() : ELmException(std::string(tcp_texts::kMaxLineLengthExceeded)) {}
};

class ELmInvalidServiceName : public ELmException {
public:
    using ELmException::ELmException;
};

class ELmInvalidSocket : public ELmException {
public:
    using ELmException::ELmException;
    ELmInvalidSocket() : ELmException(std::string(tcp_texts::kCannotAllocateSocket)) {}
};

// A failed socket call; the number is always a Windows Sockets error number.
class ELmSocketError : public ELmException {
public:
    ELmSocketError(int code, const std::string& message) : ELmException(message), socketErrorCode_(code) {}
    int SocketErrorCode() const { return socketErrorCode_; }

private:
    int socketErrorCode_;
};

class ELmStackError : public ELmException {
public:
    using ELmException::ELmException;
};

// Kept for completeness: POSIX sockets need no start-up, so nothing raises it.
class ELmStackInitializationFailed : public ELmStackError {
public:
    using ELmStackError::ELmStackError;
    ELmStackInitializationFailed() : ELmStackError(std::string(tcp_texts::kStackInitializationFailed)) {}
};

class ELmStackSetSizeExceeded : public ELmStackError {
public:
    using ELmStackError::ELmStackError;
    ELmStackSetSizeExceeded() : ELmStackError(std::string(tcp_texts::kSetSizeExceeded)) {}
};

class ELmInvalidIPAddress : public ELmStackError {
public:
    using ELmStackError::ELmStackError;
};

class ELmSocketHandleError : public ELmException {
public:
    using ELmException::ELmException;
};

class ELmCouldNotBindSocket : public ELmSocketHandleError {
public:
    using ELmSocketHandleError::ELmSocketHandleError;
    ELmCouldNotBindSocket() : ELmSocketHandleError(std::string(tcp_texts::kCouldNotBindSocket)) {}
};

class ELmCanNotBindPortInRange : public ELmSocketHandleError {
public:
    using ELmSocketHandleError::ELmSocketHandleError;
};

class ELmInvalidPortRange : public ELmSocketHandleError {
public:
    using ELmSocketHandleError::ELmSocketHandleError;
};

class ELmTCPConnectionError : public ELmException {
public:
    using ELmException::ELmException;
};

class ELmObjectTypeNotSupported : public ELmTCPConnectionError {
public:
    using ELmTCPConnectionError::ELmTCPConnectionError;
    ELmObjectTypeNotSupported() : ELmTCPConnectionError(std::string(tcp_texts::kObjectTypeNotSupported)) {}
};

class ELmNotEnoughDataInBuffer : public ELmTCPConnectionError {
public:
    using ELmTCPConnectionError::ELmTCPConnectionError;
    ELmNotEnoughDataInBuffer() : ELmTCPConnectionError(std::string(tcp_texts::kNotEnoughDataInBuffer)) {}
};

class ELmNoDataToRead : public ELmTCPConnectionError {
public:
    using ELmTCPConnectionError::ELmTCPConnectionError;
    ELmNoDataToRead() : ELmTCPConnectionError(std::string(tcp_texts::kNoDataToRead)) {}
};

class ELmNotConnected : public ELmTCPConnectionError {
public:
    using ELmTCPConnectionError::ELmTCPConnectionError;
    ELmNotConnected() : ELmTCPConnectionError(std::string(tcp_texts::kNotConnected)) {}
};

class ELmFileNotFound : public ELmTCPConnectionError {
public:
    using ELmTCPConnectionError::ELmTCPConnectionError;
};

class ELmThreadException : public ELmException {
public:
    using ELmException::ELmException;
};

class ELmThreadTerminateAndWaitFor : public ELmThreadException {
public:
    using ELmThreadException::ELmThreadException;
    ELmThreadTerminateAndWaitFor() : ELmThreadException(std::string(tcp_texts::kTerminateAndWaitForFreeOnTerminate)) {}
};

class ELmThreadMgrError : public ELmException {
public:
    using ELmException::ELmException;
};

class ELmThreadClassNotSpecified : public ELmThreadMgrError {
public:
    using ELmThreadMgrError::ELmThreadMgrError;
    ELmThreadClassNotSpecified() : ELmThreadMgrError(std::string(tcp_texts::kThreadClassNotSpecified)) {}
};

class ELmTCPServerError : public ELmException {
public:
    using ELmException::ELmException;
};

class ELmNoExecuteSpecified : public ELmTCPServerError {
public:
    using ELmTCPServerError::ELmTCPServerError;
    ELmNoExecuteSpecified() : ELmTCPServerError(std::string(tcp_texts::kNoExecuteSpecified)) {}
};

class ELmTerminateThreadTimeout : public ELmTCPServerError {
public:
    using ELmTCPServerError::ELmTCPServerError;
    ELmTerminateThreadTimeout() : ELmTCPServerError(std::string(tcp_texts::kTerminateThreadTimeout)) {}
};

}  // namespace lumarind
