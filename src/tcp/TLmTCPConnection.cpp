/*
 * Implements one blocking TCP connection over an exchangeable I/O handler. FillReadQueue appends
 * every received byte to a read queue, and the line, byte, integer and stream readers take their
 * data from that queue, calling FillReadQueue again whenever it is short. Writes either go
 * straight to the handler, looping until every byte is sent, or collect in a pending buffer while
 * buffered writing is open, which FlushBufferedWrite then sends. A shared peerClosed_ flag, set
 * from receive and send results and by DropSocket, lets CheckPeerClosed close the handler and
 * report the disconnect. Handler swaps take handlerLock_, the lock DropSocket also holds, and a
 * displaced owned handler is destroyed only after that lock is released.
 */
#include "tcp/TLmTCPConnection.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdint>
#include <unistd.h>

#include "tcp/TcpExceptions.h"
#include "tcp/TLmStack.h"
#include "tcp/TcpTexts.h"
#include "base/TextUtil.h"
#include "base/TryFinally.h"
#include "base/UniqueFd.h"

namespace lumarind {

TLmTCPConnection::TLmTCPConnection()
{
    // Read progress is reported whenever the queue reports removed bytes, so the counts follow
    // what callers consumed rather than what arrived.
    readQueue_.OnBytesRemoved = [this](TLmSimpleBuffer&, std::size_t count) {
        DoWork(TWorkMode::wmRead, static_cast<std::int64_t>(count));
    };
}

TLmTCPConnection::~TLmTCPConnection()
{
    DropSocket();
}

void TLmTCPConnection::SetIOHandler(TLmIOHandler* handler)
{
    // Receives the displaced owned handler, so it is destroyed at function exit, after the lock
    // has been released.
    std::unique_ptr<TLmIOHandler> previous;
    {
        const std::lock_guard lock(handlerLock_);
        // Lending the handler this connection already owns would move it into `previous` and
        // destroy it while ioHandler_ still points at it.
        if (handler != nullptr && handler == ownedIOHandler_.get())
            return;
        previous = std::move(ownedIOHandler_);
        ioHandler_ = handler;
        socketHandler_ = dynamic_cast<TLmIOHandlerSocket*>(handler);
    }
}

void TLmTCPConnection::SetIOHandler(std::unique_ptr<TLmIOHandler> handler)
{
    std::unique_ptr<TLmIOHandler> previous;
    {
        const std::lock_guard lock(handlerLock_);
        previous = std::move(ownedIOHandler_);
        ownedIOHandler_ = std::move(handler);
        ioHandler_ = ownedIOHandler_.get();
        socketHandler_ = dynamic_cast<TLmIOHandlerSocket*>(ioHandler_);
    }
}

// ---- State of the connection --------------------------------------------------------------

void TLmTCPConnection::CheckPeerClosed(bool raise, bool ignoreQueue)
{
    bool closed = false;
    // With no handler, `closed` stays false and nothing is raised.
    if (ioHandler_ != nullptr) {
        if (peerClosed_.load()) {
            // The HandlerConnected test keeps the close, status and event from repeating once the
            // handler reports itself closed.
            if (ioHandler_->HandlerConnected()) {
                DropSocket();
                DoStatus(TLmStatus::hsDisconnected);
                NotifyDisconnected();
            }
            closed = true;
        } else {
            closed = !ioHandler_->HandlerConnected();
        }
    }
    // Queued bytes postpone the exception. Example: the peer sent "OK\n" and closed, so with 3
    // bytes queued a call with ignoreQueue false does not throw and the line can still be read.
    if (closed && raise && (readQueue_.Size() == 0 || ignoreQueue))
        throw ELmConnClosedGracefully();
}

bool TLmTCPConnection::IsConnected()
{
    CheckPeerClosed(false, false);
    return ioHandler_ != nullptr && ioHandler_->HandlerConnected();
}

void TLmTCPConnection::CloseConnection()
{
    // IsConnected runs the peer-close check first, which may already have reported a disconnect;
    // then wasConnected is false and nothing is reported twice.
    const bool wasConnected = IsConnected();
    if (wasConnected) {
        DoStatus(TLmStatus::hsDisconnecting);
        DropSocket();
    }
    // Only an owned handler is released here; a lent handler stays set.
    std::unique_ptr<TLmIOHandler> owned;
    {
        const std::lock_guard lock(handlerLock_);
        if (ownedIOHandler_) {
            owned = std::move(ownedIOHandler_);
            ioHandler_ = nullptr;
            socketHandler_ = nullptr;
        }
    }
    owned.reset();
    if (wasConnected) {
        NotifyDisconnected();
        DoStatus(TLmStatus::hsDisconnected);
    }
}

void TLmTCPConnection::DropSocket()
{
    // Taken so that a handler swap on the connection's thread cannot race a close from another
    // thread.
    const std::lock_guard lock(handlerLock_);
    if (ioHandler_ != nullptr) {
        // Set before closing, so a read woken by the close treats it as a closed peer.
        peerClosed_.store(true);
        ioHandler_->CloseHandler();
    }
}

void TLmTCPConnection::NotifyDisconnected()
{
    if (OnDisconnected)
        OnDisconnected(*this);
}

// ---- Reading --------------------------------------------------------------------------------------

int TLmTCPConnection::FillReadQueue(bool raiseIfDisconnected, int timeout, bool raiseOnTimeout)
{
    // ReadTimeout 0 means no limit.
    if (timeout == kTimeoutDefault)
        timeout = ReadTimeout == 0 ? kTimeoutInfinite : ReadTimeout;
    // The deadline caps the wait. Example: timeout 5000 with 1200 ms left gives 1200; an infinite
    // timeout also gives 1200; a past deadline clamps to 0.
    if (readDeadline_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              *readDeadline_ - std::chrono::steady_clock::now()).count();
        const int leftMs = static_cast<int>(std::clamp<long long>(left, 0, INT32_MAX));
        timeout = timeout == kTimeoutInfinite ? leftMs : std::min(timeout, leftMs);
    }
    CheckPeerClosed(raiseIfDisconnected, false);
    if (!IsConnected()) {
        if (raiseIfDisconnected)
            throw ELmNotConnected();
        return 0;
    }
    ssize_t received = 0;
    do {
        // At least one byte, even when RecvBufferSize is 0 or negative.
        const std::size_t chunk = static_cast<std::size_t>(std::max(RecvBufferSize, 1));
        // Only the count later passed to CommitAppend becomes part of the queue.
        char* room = readQueue_.PrepareAppend(chunk);
        // Bytes that have arrived already need no readiness wait first.
        received = ioHandler_->ReceiveAvailable(room, chunk);
        // EAGAIN means nothing has arrived yet, so only then is readiness awaited.
        if (received == -1 && errno == EAGAIN) {
            if (!ioHandler_->WaitReadable(timeout)) {
                if (raiseOnTimeout)
                    throw ELmReadTimeout();
                return -1;
            }
            received = ioHandler_->ReceiveBytes(room, chunk);
        }
        // Taken right away, before further calls can change the last socket error.
        const int code = received == -1 ? TLmStack::LastSocketError() : 0;
        // A receive of zero bytes is the peer's orderly shutdown.
        peerClosed_.store(received == 0);
        if (received == -1) {
            // Only shutdown and aborted connections count as a close; every other error is raised
            // at once.
            if (code != kWsaShutdown && code != kWsaConnAborted)
                TLmStack::ThrowSocketError(code);
            DropSocket();
            received = 0;
            // With bytes still queued nothing is raised, so they can be read first.
            if (readQueue_.Size() == 0)
                TLmStack::ThrowSocketError(code);
        } else if (received > 0) {
            // The high bit is cleared in place, before the bytes are committed to the queue.
            if (ASCIIFilter) {
                for (ssize_t i = 0; i < received; ++i)
                    room[i] = static_cast<char>(room[i] & 0x7F);
            }
            readQueue_.CommitAppend(static_cast<std::size_t>(received));
        }
        // Raises here when the peer has closed and nothing is left queued.
        CheckPeerClosed(raiseIfDisconnected, false);
    } while (received == 0 && IsConnected());
    return static_cast<int>(received);
}

std::string TLmTCPConnection::ReadLine(std::string_view terminator, int timeout, int maxLength)
{
    if (maxLength == -1)
        maxLength = MaxLineLength;
    // Guarantees a non-empty terminator, so terminator.size() - 1 below cannot wrap around.
    if (terminator.empty())
        terminator = "\n";
    lastLineSplit_ = false;
    lastLineTimedOut_ = false;
    // A negative maximum is treated like 0, meaning unlimited.
    const auto limit = static_cast<std::size_t>(std::max(maxLength, 0));
    std::size_t termPos = 0;  // 1-based position of the terminator in the queue, 0 = not found
    std::size_t scanned = 0;
    for (;;) {
        const std::size_t size = readQueue_.Size();
        if (size > 0) {
            // Search only the new bytes, plus enough old ones to catch a
            // terminator split between two receives.
            const std::size_t from = scanned >= terminator.size() - 1 ? scanned - (terminator.size() - 1) : 0;
            const std::size_t found = std::string_view(readQueue_.Memory(), size).find(terminator, from);
            termPos = found == std::string_view::npos ? 0 : found + 1;
            scanned = size;
        }
        // termPos - 1 is the line's length. Example: limit 5 and a terminator at index 7 give
        // termPos 8, and 7 > 5 means too long; a line of exactly 5 bytes is allowed.
        if (limit != 0 && termPos > 0 && termPos - 1 > limit)
            return LineTooLong(maxLength);
        if (termPos == 0) {
            // Without a terminator, more than `limit` buffered bytes can already no longer form an
            // allowed line.
            if (limit != 0 && scanned > limit)
                return LineTooLong(maxLength);
            // ignoreQueue is true because a partial line without its terminator can never complete
            // once the peer is gone.
            CheckPeerClosed(true, true);
            // Only the default timeout raises on expiry; an explicit timeout returns -1, which
            // becomes an empty line with LastLineTimedOut set.
            if (FillReadQueue(true, timeout, timeout == kTimeoutDefault) == -1) {
                lastLineTimedOut_ = true;
                return {};
            }
        }
        if (termPos > 0)
            break;
    }
    std::size_t length = termPos - 1;
    const std::size_t taken = length + terminator.size();
    // Example: "abc\r\n" with terminator "\n" gives termPos 5, length 4 and taken 5; the CR at
    // index 3 cuts length to 3, giving "abc".
    if (terminator == "\n" && length > 0 && readQueue_.Memory()[length - 1] == '\r')
        --length;
    std::string line(readQueue_.Memory(), length);
    // Removes the CR and the terminator too.
    readQueue_.DropBytes(taken);
    return line;
}

std::string TLmTCPConnection::LineTooLong(int maxLength)
{
    if (MaxLineAction == TLmMaxLineAction::maException)
        throw ELmReadLnMaxLineLengthExceeded();
    // With maSplit the first maxLength bytes are returned and the rest stays queued for the next
    // call; maxLength is positive here because limit was non-zero.
    lastLineSplit_ = true;
    return readQueue_.TakeBytes(static_cast<std::size_t>(maxLength));
}

int TLmTCPConnection::ReadLinesUntil(const LineSink& destination, std::string_view delimiter, bool unstuffDots)
{
    int count = 0;
    // TryFinally makes EndWork run even when a read throws.
    BeginWork(TWorkMode::wmRead);
    TryFinally(
        [&] {
            for (;;) {
                // With the default timeout an expiry throws instead of returning "", so an empty
                // line here is a real empty line.
                std::string line = ReadLine("\n", kTimeoutDefault, -1);
                // The delimiter is compared before unstuffing, so a stuffed ".." does not end the
                // list; it is stored as ".".
                if (line == delimiter)
                    break;
                if (unstuffDots && line.starts_with(".."))
                    line.erase(0, 1);
                // Counted even without a destination, which is how the nullptr overload counts.
                ++count;
                if (destination)
                    destination(std::move(line));
            }
        },
        [&] { EndWork(TWorkMode::wmRead); });
    return count;
}

int TLmTCPConnection::ReadLinesUntil(std::vector<std::string>& destination, std::string_view delimiter,
                                     bool unstuffDots)
{
    return ReadLinesUntil([&](std::string&& line) { destination.push_back(std::move(line)); }, delimiter,
                          unstuffDots);
}

int TLmTCPConnection::ReadLinesUntil(std::ostream& destination, std::string_view delimiter, bool unstuffDots)
{
    return ReadLinesUntil([&](std::string&& line) { destination << line << "\r\n"; }, delimiter, unstuffDots);
}

int TLmTCPConnection::ReadLinesUntil(std::nullptr_t, std::string_view delimiter, bool unstuffDots)
{
    // An empty sink, so lines are only counted.
    return ReadLinesUntil(LineSink(), delimiter, unstuffDots);
}

void TLmTCPConnection::WaitForQueued(std::size_t count)
{
    while (readQueue_.Size() < count) {
        // FillReadQueue raises on timeout, so this loop cannot spin forever on a silent peer.
        FillReadQueue(true, kTimeoutDefault, true);
        // With ignoreQueue true, a closed peer raises even when some bytes are queued, since the
        // requested count can never be reached.
        CheckPeerClosed(true, true);
    }
}

void TLmTCPConnection::ReadBytes(void* memory, std::size_t count)
{
    // Returns without waiting for anything.
    if (count == 0 || memory == nullptr)
        return;
    WaitForQueued(count);
    std::memcpy(memory, readQueue_.Memory(), count);
    readQueue_.DropBytes(count);
}

std::int32_t TLmTCPConnection::ReadInt32(bool fromNetworkOrder)
{
    std::uint32_t value = 0;
    ReadBytes(&value, sizeof value);
    if (fromNetworkOrder)
        value = TLmStack::NetworkToHost(value);
    return static_cast<std::int32_t>(value);
}

void TLmTCPConnection::ReadToStream(std::ostream& stream, std::int64_t count, bool untilDisconnect)
{
    if (count == -1 && !untilDisconnect)
        count = ReadInt32(true);
    // Without a count, reading until disconnect is bounded by kReadUntilDisconnectBudget.
    std::int64_t remaining = untilDisconnect ? (count >= 0 ? count : kReadUntilDisconnectBudget) : count;
    // The total is 0 when reading until disconnect, since the length is unknown.
    BeginWork(TWorkMode::wmRead, untilDisconnect ? 0 : count);
    // Bytes go from the read queue straight into the stream.
    const auto moveQueued = [&](std::size_t bytes) {
        if (bytes == 0)
            return;
        stream.write(readQueue_.Memory(), static_cast<std::streamsize>(bytes));
        readQueue_.DropBytes(bytes);
        remaining -= static_cast<std::int64_t>(bytes);
    };
    TryFinally(
        [&] {
            // What is already queued goes first. Example: remaining 100 with 30 queued moves 30
            // and leaves 70; a negative count clamps to 0 and the loop below never runs.
            moveQueued(static_cast<std::size_t>(
                std::clamp<std::int64_t>(remaining, 0, static_cast<std::int64_t>(readQueue_.Size()))));
            const std::int64_t chunk = std::min<std::int64_t>(remaining, std::max(RecvBufferSize, 1));
            while (remaining > 0 && IsConnected()) {
                auto bytes = static_cast<std::size_t>(std::min(remaining, chunk));
                try {
                    WaitForQueued(bytes);
                } catch (const ELmConnClosedGracefully&) {
                    // Until disconnect, a close ends the read normally: what is queued is moved,
                    // and the loop stops because the connection is down.
                    if (!untilDisconnect)
                        throw;
                    bytes = readQueue_.Size();
                }
                moveQueued(bytes);
            }
        },
        [&] { EndWork(TWorkMode::wmRead); });
}

// ---- Writing --------------------------------------------------------------------------------------

void TLmTCPConnection::WriteBytes(const void* memory, std::size_t count, bool writeNow)
{
    if (count == 0 || memory == nullptr)
        return;
    // ignoreQueue is true because queued read bytes do not matter for a write.
    CheckPeerClosed(true, true);
    if (!IsConnected())
        throw ELmNotConnected();
    // FlushBufferedWrite passes writeNow so its own send is not appended again.
    if (pendingWrites_ && !writeNow) {
        pendingWrites_->Append(memory, count);
        // Example: threshold 1000 and 1200 pending sends the first 1000 and keeps 200.
        if (flushThreshold_ > 0 && pendingWrites_->Size() >= static_cast<std::size_t>(flushThreshold_))
            FlushBufferedWrite(flushThreshold_);
        return;
    }
    const auto* bytes = static_cast<const char*>(memory);
    std::size_t sent = 0;
    do {
        const ssize_t result = moreFollows_ ? ioHandler_->SendBytesWithMore(bytes + sent, count - sent)
                                            : ioHandler_->SendBytes(bytes + sent, count - sent);
        const int code = result == -1 ? TLmStack::LastSocketError() : 0;
        // A zero-byte send is treated as a closed peer, and the check below raises it.
        peerClosed_.store(result == 0);
        CheckPeerClosed(true, false);
        if (result == -1)
            RaiseSendError(code);
        DoWork(TWorkMode::wmWrite, result);
        // Partial sends loop until the whole count has gone out.
        sent += static_cast<std::size_t>(result);
    } while (sent < count);
}

void TLmTCPConnection::RaiseSendError(int code)
{
    // These codes mean the connection is gone, so the socket is dropped and later calls see it
    // closed; the error is raised in every case.
    if (code == kWsaShutdown || code == kWsaConnAborted || code == kWsaConnReset)
        DropSocket();
    TLmStack::ThrowSocketError(code);
}

void TLmTCPConnection::WriteText(std::string_view text)
{
    if (!text.empty())
        WriteBytes(text.data(), text.size(), false);
}

void TLmTCPConnection::WriteLine(std::string_view text)
{
    if (pendingWrites_) {
        // Collected for one send anyway: no need to join the two first.
        WriteText(text);
        WriteText("\r\n");
        return;
    }
    // Line and CR LF are joined so that they go out in a single send loop.
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text).append("\r\n");
    WriteText(line);
}

void TLmTCPConnection::WriteInt32(std::int32_t value, bool toNetworkOrder)
{
    auto bytes = static_cast<std::uint32_t>(value);
    if (toNetworkOrder)
        bytes = TLmStack::HostToNetwork(bytes);
    WriteBytes(&bytes, sizeof bytes, false);
}

void TLmTCPConnection::WriteFromStream(std::istream& stream, bool fromStart, bool prefixCount, std::int64_t size)
{
    if (fromStart) {
        // Clears any fail or eof state left by an earlier read, so the seek can succeed.
        stream.clear();
        stream.seekg(0);
    }
    // -1: a stream without positions, sent until it ends.
    std::int64_t total = -1;
    // tellg gives -1 for a stream without positions, which leaves total at -1.
    const std::int64_t position = stream.tellg();
    if (size != 0) {
        total = size;
    } else if (position >= 0) {
        // The length from the current position to the end, then the position is restored. Example:
        // position 100 and end 1100 give 1000.
        stream.seekg(0, std::ios::end);
        total = static_cast<std::int64_t>(stream.tellg()) - position;
        stream.seekg(position);
    }
    // The prefix is -1 when the length is unknown.
    if (prefixCount)
        WriteInt32(static_cast<std::int32_t>(total), true);
    const std::int64_t chunkSize = std::max(SendBufferSize, 1);
    BeginWork(TWorkMode::wmWrite, std::max<std::int64_t>(total, 0));
    TryFinally(
        [&] {
            if (total == 0)
                return;
            // Small totals get a small buffer. Example: total 300 with a chunk size of 8192
            // allocates 300 bytes.
            const std::int64_t bufferSize = total < 0 ? chunkSize : std::min(total, chunkSize);
            const auto chunk = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(bufferSize));
            std::int64_t sent = 0;
            for (;;) {
                const std::int64_t wanted = total < 0 ? chunkSize : std::min(total - sent, chunkSize);
                if (wanted <= 0)
                    break;
                stream.read(chunk.get(), static_cast<std::streamsize>(wanted));
                const auto delivered = static_cast<std::int64_t>(stream.gcount());
                // A stream of unknown length ends normally here; one with a known length that ends
                // early throws.
                if (delivered == 0) {
                    if (total < 0)
                        break;
                    throw ELmNoDataToRead();
                }
                // Goes through WriteBytes, so an open buffered write collects these bytes.
                WriteBytes(chunk.get(), static_cast<std::size_t>(delivered), false);
                sent += delivered;
            }
        },
        [&] { EndWork(TWorkMode::wmWrite); });
}

std::int64_t TLmTCPConnection::WriteFileContents(const std::string& path, bool /*allowSystemTransfer*/)
{
    struct stat status {};
    // Only regular files are accepted.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        throw ELmFileNotFound(Format(tcp_texts::kFileNotFound, {path}));
    // UniqueFd closes the descriptor on return and on throw.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // The size comes from the opened descriptor, so it matches the file actually sent even if the
    // path changed after stat.
    if (!file.valid() || ::fstat(file.get(), &status) != 0)
        throw ELmException(Format(tcp_texts::kCannotOpenFile, {path, std::strerror(errno)}));
    return WriteFileContents(file.get(), status.st_size);
}

std::int64_t TLmTCPConnection::WriteFileContents(int fileHandle, std::int64_t size, std::int64_t offset)
{
    // With nothing collected for a buffered write, the handler sends the
    // file its own way: on a socket the kernel copies it straight across.
    if (ioHandler_ != nullptr && !pendingWrites_)
        return SendFileContents(fileHandle, size, offset);
    // The copying path, used when writes are buffered or no handler is set.
    std::vector<char> buffer(static_cast<std::size_t>(std::max(SendBufferSize, 1)));
    std::int64_t sent = 0;
    while (sent < size) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size - sent, buffer.size()));
        // pread leaves the descriptor's own file offset untouched.
        const ssize_t got = ::pread(fileHandle, buffer.data(), want, offset + sent);
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw ELmNoDataToRead();  // the file shrank or failed while it was sent
        WriteBytes(buffer.data(), static_cast<std::size_t>(got));
        sent += got;
    }
    return sent;
}

std::int64_t TLmTCPConnection::SendFileContents(int fileHandle, std::int64_t size, std::int64_t offset)
{
    std::int64_t sent = 0;
    // For large files, partial segments are held back while sending and released in the finally
    // step, so the tail goes out.
    const bool fullSegments = size >= kFullSegmentsFileSize;
    BeginWork(TWorkMode::wmWrite, size);
    TryFinally(
        [&] {
            if (fullSegments)
                ioHandler_->HoldPartialSegments(true);
            while (sent < size) {
                // Checked before each piece, so a peer close stops the transfer between pieces.
                CheckPeerClosed(true, true);
                if (!IsConnected())
                    throw ELmNotConnected();
                const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(size - sent, kSendFileChunk));
                const ssize_t result = ioHandler_->SendFileBytes(fileHandle, offset + sent, piece);
                if (result == -1)
                    RaiseSendError(TLmStack::LastSocketError());
                if (result == 0)
                    throw ELmNoDataToRead();  // the file shrank while it was sent
                DoWork(TWorkMode::wmWrite, result);
                sent += result;
            }
        },
        [&] {
            if (fullSegments)
                ioHandler_->HoldPartialSegments(false);
            EndWork(TWorkMode::wmWrite);
        });
    return sent;
}

// ---- Buffered writing -----------------------------------------------------------------------------

void TLmTCPConnection::BeginBufferedWrite(int threshold)
{
    if (!pendingWrites_)
        pendingWrites_.emplace();
    flushThreshold_ = threshold;
}

void TLmTCPConnection::FlushBufferedWrite(int count)
{
    if (!pendingWrites_ || pendingWrites_->Size() == 0)
        return;
    TLmSimpleBuffer& pending = *pendingWrites_;
    // Example: count -1 sends everything, and count 500 with only 200 pending also sends all 200.
    if (count >= 0 && pending.Size() >= static_cast<std::size_t>(count)) {
        WriteBytes(pending.Memory(), static_cast<std::size_t>(count), true);
        pending.DropBytes(static_cast<std::size_t>(count));
    } else {
        WriteBytes(pending.Memory(), pending.Size(), true);
        pending.Clear();
    }
}

void TLmTCPConnection::EndBufferedWrite()
{
    // The buffer is removed even when the flush throws, so later writes go out directly.
    TryFinally([&] { FlushBufferedWrite(-1); }, [&] { pendingWrites_.reset(); });
}

void TLmTCPConnection::DiscardBufferedWrite()
{
    // Buffering stays open; only the collected bytes are dropped.
    if (pendingWrites_)
        pendingWrites_->Clear();
}

}  // namespace lumarind
