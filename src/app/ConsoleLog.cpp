#include "app/ConsoleLog.h"

#include <limits.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "app/AppTexts.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace {

constexpr auto kBatchDelay = std::chrono::milliseconds(2);
// A pipe that polls writable takes this much in one write without blocking.
constexpr std::size_t kWriteChunk = PIPE_BUF;

bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

void appendShown(std::string& out, std::string_view line)
{
    static constexpr char kHex[] = "0123456789abcdef";
    // Runs without control characters (usually the whole line) in one piece.
    auto run = line.begin();
    for (;;) {
        const auto control = std::find_if(run, line.end(), isControl);
        out.append(run, control);
        if (control == line.end())
            break;
        const auto byte = static_cast<unsigned char>(*control);
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
        run = control + 1;
    }
    out += '\n';
}

}  // namespace

ConsoleLog::ConsoleLog(int fd, std::function<void(int error)> onWriteFailed)
    : fd_(fd), onWriteFailed_(std::move(onWriteFailed)), writer_([this] { writeLoop(); })
{
}

ConsoleLog::~ConsoleLog()
{
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
        stopDeadline_ = std::chrono::steady_clock::now() + kConsoleLogDrainTime;
    }
    changed_.notify_all();
    writer_.join();
}

void ConsoleLog::Add(std::string_view line)
{
    add(line, true);
}

void ConsoleLog::AddText(std::string_view text)
{
    add(text, false);
}

void ConsoleLog::add(std::string_view text, bool shownEscaped)
{
    bool wake = false;
    {
        const std::lock_guard guard(lock_);
        if (ended_)
            return;
        ++added_;
        // Once full, everything is dropped until the writer takes the queue,
        // so that the count stands where the missing lines were.
        if (dropped_ > 0 || queued_.size() >= kConsoleLogQueueLimit) {
            ++dropped_;
            return;
        }
        wake = queued_.empty();
        if (shownEscaped)
            appendShown(queued_, text);
        else
            queued_ += text;
    }
    if (wake)
        changed_.notify_all();
}

bool ConsoleLog::Flush()
{
    std::unique_lock lock(lock_);
    const std::size_t target = added_;
    const auto done = [&] { return written_ >= target || ended_; };
    if (flushTimedOut_)
        return done();
    if (changed_.wait_for(lock, kConsoleLogFlushTime, done))
        return true;
    flushTimedOut_ = true;
    return false;
}

bool ConsoleLog::givenUp()
{
    const std::lock_guard guard(lock_);
    return stopping_ && std::chrono::steady_clock::now() >= stopDeadline_;
}

ConsoleLog::Outcome ConsoleLog::writeAll(std::string_view bytes, int& error)
{
    // Standard output is shared with other processes and stays blocking: the
    // writer waits for room with poll, a slice at a time, and then writes no
    // more than a pipe takes at once.
    // At the end, a reader that takes a little now and then must not hold
    // the program either: the time limit counts whatever the progress.
    const int slice = static_cast<int>(kConsoleLogPollSlice.count());
    while (!bytes.empty()) {
        if (givenUp())
            return Outcome::GivenUp;
        pollfd output{fd_, POLLOUT, 0};
        const int ready = ::poll(&output, 1, slice);
        if (ready < 0 && errno != EINTR) {
            error = errno;
            return Outcome::Failed;
        }
        if (ready <= 0)
            continue;
        if ((output.revents & POLLNVAL) != 0) {
            error = EBADF;
            return Outcome::Failed;
        }
        const ssize_t sent = ::write(fd_, bytes.data(), std::min(bytes.size(), kWriteChunk));
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            error = errno;
            return Outcome::Failed;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return Outcome::Written;
}

void ConsoleLog::writeLoop()
{
    std::string batch;
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [this] { return !queued_.empty() || dropped_ > 0 || stopping_; });
        if (queued_.empty() && dropped_ == 0 && stopping_)
            return;
        if (!stopping_) {
            // A moment for more lines to join this batch: under load one
            // write then carries many of them.
            lock.unlock();
            std::this_thread::sleep_for(kBatchDelay);
            lock.lock();
        }
        batch.swap(queued_);
        if (dropped_ > 0) {
            appendShown(batch, Format(app_texts::kLogLinesDropped, {static_cast<std::int64_t>(dropped_)}));
            dropped_ = 0;
        }
        const std::size_t lines = added_;
        lock.unlock();
        int error = 0;
        const Outcome outcome = writeAll(batch, error);
        batch.clear();
        lock.lock();
        written_ = lines;
        flushTimedOut_ = false;
        if (outcome != Outcome::Written) {
            // Nothing more is written: lines still queued, and any added
            // later, count as done so that no flush waits for them.
            ended_ = true;
            queued_.clear();
            dropped_ = 0;
            written_ = added_;
        }
        changed_.notify_all();
        if (outcome == Outcome::Failed && onWriteFailed_) {
            lock.unlock();
            onWriteFailed_(error);
            return;
        }
        if (outcome != Outcome::Written)
            return;
    }
}

}  // namespace lumarind
