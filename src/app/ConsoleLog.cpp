#include "app/ConsoleLog.h"

#include <algorithm>
#include <chrono>

namespace lumarind {

namespace {

constexpr auto kBatchDelay = std::chrono::milliseconds(2);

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

ConsoleLog::ConsoleLog(std::FILE* stream) : stream_(stream), writer_([this] { writeLoop(); }) {}

ConsoleLog::~ConsoleLog()
{
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    writer_.join();
}

void ConsoleLog::Add(std::string_view line)
{
    bool wake = false;
    {
        const std::lock_guard guard(lock_);
        wake = queued_.empty();
        appendShown(queued_, line);
        ++added_;
    }
    if (wake)
        changed_.notify_all();
}

void ConsoleLog::Flush()
{
    std::unique_lock lock(lock_);
    const std::size_t target = added_;
    changed_.wait(lock, [&] { return written_ >= target; });
}

void ConsoleLog::writeLoop()
{
    std::string batch;
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [this] { return !queued_.empty() || stopping_; });
        if (queued_.empty() && stopping_)
            return;
        if (!stopping_) {
            // A moment for more lines to join this batch: under load one
            // write then carries many of them.
            lock.unlock();
            std::this_thread::sleep_for(kBatchDelay);
            lock.lock();
        }
        batch.swap(queued_);
        const std::size_t lines = added_;
        lock.unlock();
        std::fwrite(batch.data(), 1, batch.size(), stream_);
        std::fflush(stream_);
        batch.clear();
        lock.lock();
        written_ = lines;
        changed_.notify_all();
    }
}

}  // namespace lumarind
