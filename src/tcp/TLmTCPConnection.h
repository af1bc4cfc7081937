#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tcp/TLmComponent.h"
#include "tcp/TLmIOHandler.h"
#include "tcp/TLmIOHandlerSocket.h"
#include "tcp/TLmManagedBuffer.h"
#include "tcp/TLmSimpleBuffer.h"
#include "tcp/TcpConstants.h"

namespace lumarind {

enum class TLmMaxLineAction { maException, maSplit };

// One connection: blocking, buffered reads (lines, byte counts, streams) and
// writes (optionally collected and sent in one piece), with detection of a
// closed peer. Every received byte passes through ReadQueue; a line leaves the
// queue only once its terminator has arrived.
//
// Only the connection's own thread uses it, except DropSocket, which any
// thread may call to end a blocked read at once. Time-outs are milliseconds;
// kTimeoutDefault (-1) stands for ReadTimeout, kTimeoutInfinite (-2) for no limit.
class TLmTCPConnection : public TLmComponent {
public:
    using TNotifyEvent = std::function<void(TLmTCPConnection& Sender)>;
    // Receives each line of ReadLinesUntil.
    using LineSink = std::function<void(std::string&& line)>;

    TLmTCPConnection();
    ~TLmTCPConnection() override;

    TLmIOHandler* IOHandler() const { return ioHandler_; }
    // The handler again when it is a socket handler (the peer's address is on
    // its binding), else nullptr.
    TLmIOHandlerSocket* SocketHandler() const { return socketHandler_; }
    // Both destroy a previously owned handler first. This one lends a handler
    // that the caller keeps alive; the other hands it over (OwnsIOHandler).
    void SetIOHandler(TLmIOHandler* handler);
    void SetIOHandler(std::unique_ptr<TLmIOHandler> handler);
    bool OwnsIOHandler() const { return ownedIOHandler_ != nullptr; }

    int ReadTimeout = kDefaultReadTimeout;  // 0 = wait without limit
    int MaxLineLength = kDefaultMaxLineLength;  // 0 = unlimited
    TLmMaxLineAction MaxLineAction = TLmMaxLineAction::maException;
    int RecvBufferSize = kDefaultRecvBufferSize;
    int SendBufferSize = kDefaultSendBufferSize;
    bool ASCIIFilter = false;  // clear the high bit of every received byte
    // Raised when a connected connection is closed.
    TNotifyEvent OnDisconnected;

    const TLmManagedBuffer& ReadQueue() const { return readQueue_; }
    bool LastLineSplit() const { return lastLineSplit_; }
    bool LastLineTimedOut() const { return lastLineTimedOut_; }

    // Closes a socket whose peer has gone (reporting that once); raises
    // ELmConnClosedGracefully when closed and `raise`, unless bytes are
    // still queued and the queue is not ignored.
    void CheckPeerClosed(bool raise, bool ignoreQueue);
    bool IsConnected();
    void CloseConnection();
    // Thread-safe: marks the peer closed and closes the handler, which wakes a
    // read blocked in another thread. No status, no event.
    void DropSocket();

    // Every read wait ends by this time at the latest, as an expired default
    // time-out ends it: bounds a whole exchange rather than each wait.
    void SetReadDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) { readDeadline_ = deadline; }

    // Receives once into the read queue: bytes added, 0, or -1 on time-out
    // when raiseOnTimeout is false.
    int FillReadQueue(bool raiseIfDisconnected = true, int timeout = kTimeoutDefault, bool raiseOnTimeout = true);
    // The next line without its terminator (and, for LF, without a CR right
    // before it). maxLength -1 stands for MaxLineLength. An explicit time-out
    // that expires returns "" and sets LastLineTimedOut.
    std::string ReadLine(std::string_view terminator = "\n", int timeout = kTimeoutDefault, int maxLength = -1);
    // Lines up to the one equal to `delimiter` (consumed, not stored); with
    // unstuffDots a line starting with ".." loses its first dot. Returns the
    // number of lines stored.
    int ReadLinesUntil(const LineSink& destination, std::string_view delimiter, bool unstuffDots);
    int ReadLinesUntil(std::vector<std::string>& destination, std::string_view delimiter, bool unstuffDots);
    // Each line followed by CR LF.
    int ReadLinesUntil(std::ostream& destination, std::string_view delimiter, bool unstuffDots);
    // Only counts.
    int ReadLinesUntil(std::nullptr_t, std::string_view delimiter, bool unstuffDots);
    void ReadBytes(void* memory, std::size_t count);
    std::int32_t ReadInt32(bool fromNetworkOrder = true);
    // count -1 without untilDisconnect reads the count first (ReadInt32).
    // With untilDisconnect everything up to the peer's close is stored (at
    // most `count` bytes when it is not -1) and the call returns normally.
    void ReadToStream(std::ostream& stream, std::int64_t count = -1, bool untilDisconnect = false);

    void WriteBytes(const void* memory, std::size_t count, bool writeNow = false);
    void WriteText(std::string_view text);
    void WriteLine(std::string_view text = {});
    void WriteInt32(std::int32_t value, bool toNetworkOrder = true);
    // Sends from the stream in SendBufferSize pieces: `size` bytes, or up to
    // the stream's end when `size` is 0.
    void WriteFromStream(std::istream& stream, bool fromStart = true, bool prefixCount = false,
                         std::int64_t size = 0);
    // Sends a whole file; returns the bytes sent. With no write buffering
    // open the handler sends it (SendFileBytes): on a socket the kernel
    // copies the file straight to the socket.
    std::int64_t WriteFileContents(const std::string& path, bool allowSystemTransfer = false);
    // Sends `size` bytes of a file already open, from byte `offset` on;
    // returns the bytes sent. Sending what was opened once keeps a file
    // replaced meanwhile from mixing into the answer.
    std::int64_t WriteFileContents(int fileHandle, std::int64_t size, std::int64_t offset = 0);

    // Collects writes until flushed; threshold > 0 flushes that many bytes
    // whenever so many are pending, kFlushOnRequestOnly only on request.
    void BeginBufferedWrite(int threshold = kFlushOnRequestOnly);
    // Sends `count` pending bytes (all when -1 or fewer are pending) at once.
    void FlushBufferedWrite(int count = -1);
    void EndBufferedWrite();
    void DiscardBufferedWrite();
    bool BufferingWrites() const { return pendingWrites_.has_value(); }

    // While set, bytes sent tell the socket that more follow at once, so that
    // it may hold them back to share segments with those. Whoever sets it
    // must clear it and then send the rest (WriteFileContents) or close.
    void SetMoreFollows(bool more) { moreFollows_ = more; }

protected:
    virtual void NotifyDisconnected();

private:
    void WaitForQueued(std::size_t count);
    std::string LineTooLong(int maxLength);
    std::int64_t SendFileContents(int fileHandle, std::int64_t size, std::int64_t offset);
    [[noreturn]] void RaiseSendError(int code);

    mutable std::mutex handlerLock_;  // guards swapping the handler against DropSocket
    TLmIOHandler* ioHandler_ = nullptr;
    std::unique_ptr<TLmIOHandler> ownedIOHandler_;
    TLmIOHandlerSocket* socketHandler_ = nullptr;
    TLmManagedBuffer readQueue_;
    std::optional<TLmSimpleBuffer> pendingWrites_;
    int flushThreshold_ = kFlushOnRequestOnly;
    bool moreFollows_ = false;
    std::atomic<bool> peerClosed_{false};
    bool lastLineSplit_ = false;
    bool lastLineTimedOut_ = false;
    std::optional<std::chrono::steady_clock::time_point> readDeadline_;
};

}  // namespace lumarind
