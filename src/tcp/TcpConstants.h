#pragma once

#include <cstddef>
#include <cstdint>

// The TCP layer's named limits, time-outs and socket error numbers, in one place.
namespace lumarind {

// ---- Time-out arguments (milliseconds) ---------------------------------------

// Stands for the connection's own ReadTimeout.
inline constexpr int kTimeoutDefault = -1;
// Waits without limit.
inline constexpr int kTimeoutInfinite = -2;

// ---- Connection defaults ------------------------------------------------------

inline constexpr int kDefaultReadTimeout = 0;  // 0 = wait without limit
inline constexpr int kDefaultMaxLineLength = 16384;
inline constexpr int kDefaultRecvBufferSize = 32768;
inline constexpr int kDefaultSendBufferSize = 32768;
// Consumed bytes a read queue keeps before it moves its live bytes to the front.
inline constexpr std::size_t kPackThreshold = 32768;
// ReadToStream's byte budget when it reads until the peer closes.
inline constexpr std::int64_t kReadUntilDisconnectBudget = 2147483647;
// Write buffering that flushes only on request.
inline constexpr int kFlushOnRequestOnly = -1;

// ---- Server defaults ------------------------------------------------------------

inline constexpr int kDefaultListenQueue = 15;
inline constexpr int kDefaultTerminateWaitTime = 5000;
// Deactivation checks for ended peer threads once per this many milliseconds.
inline constexpr int kTerminateWaitCheckInterval = 250;
// A listener looks at its stop state at least this often while it waits.
inline constexpr int kListenerPollInterval = 100;
// Descriptors kept out of the connection cap, for what is not a connection:
// the file a connection is sending (a second descriptor while it sends), the
// log, the listening sockets, the settings and lock files, the standard
// streams and the window's own. Connections beyond the cap are refused rather
// than left to take the descriptors those need; should a burst of file sends
// use up the reserve anyway, accepting pauses (below) until they end.
inline constexpr int kReservedDescriptors = 64;
// When accept fails for want of descriptors or memory, the listener waits
// before it tries again (the pending connection keeps the socket readable, so
// without a pause it would spin): first this long, doubling on each failure
// up to the longest pause, which also bounds how late it notices recovery.
inline constexpr int kAcceptRetryDelayFirst = 25;
inline constexpr int kAcceptRetryDelayLongest = 200;
// A shortage has passed once accepting has gone this long without one. Near
// the limit, connections that end let a few accepts through between
// failures; those belong to the same shortage, and tell nothing of their own.
inline constexpr int kAcceptRecoveryTime = 1000;

// ---- Socket layer ---------------------------------------------------------------

// Sockets per list in one WaitSockets call.
inline constexpr std::size_t kMaxWaitSetSize = 64;
inline constexpr std::size_t kHostNameBufferSize = 250;
// Largest piece handed to one sendfile call; the kernel may send less.
inline constexpr std::size_t kSendFileChunk = 0x7ffff000;
// A handler that cannot hand a file to the kernel reads it in blocks of this
// size: few reads and sends for a large file, and small enough for the heap
// (below kSeparateBlockBytes), so that a block costs no mapping of its own.
inline constexpr std::size_t kFileBlockSize = 64 * 1024;
// From this size on, a file's partial segments are held back until its end:
// a send that outruns its reader then leaves in full segments only, with
// fewer wake-ups (some 8% more throughput for one 200 MiB download). Smaller
// files go out in one go anyway and would only pay two more system calls.
inline constexpr std::int64_t kFullSegmentsFileSize = 1024 * 1024;

// ---- Threads ---------------------------------------------------------------------

// Stack of every layer thread: a peer thread needs little, and there is one per
// connection. Sanitizer builds put much more on the stack.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::size_t kThreadStackSize = 1024 * 1024;
#else
inline constexpr std::size_t kThreadStackSize = 256 * 1024;
#endif

// Threads a pooling manager keeps parked between connections.
inline constexpr std::size_t kThreadPoolSize = 128;

// ---- Socket error numbers ------------------------------------------------------------
// Every failure reaches the layers above as a Windows Sockets number, whatever
// errno the platform gave.

inline constexpr int kWsaInterrupted = 10004;      // EINTR
inline constexpr int kWsaAccessDenied = 10013;     // EACCES, EPERM
inline constexpr int kWsaTooManyOpenFiles = 10024; // EMFILE, ENFILE
inline constexpr int kWsaNotSocket = 10038;        // operation on a closed socket
inline constexpr int kWsaAddressInUse = 10048;     // EADDRINUSE
inline constexpr int kWsaConnAborted = 10053;      // ECONNABORTED
inline constexpr int kWsaConnReset = 10054;        // ECONNRESET
inline constexpr int kWsaNoBufferSpace = 10055;    // ENOBUFS, ENOMEM
inline constexpr int kWsaShutdown = 10058;         // send or receive after the socket was closed
inline constexpr int kWsaHostNotFound = 11001;     // name look-up failed

}  // namespace lumarind
