#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace lumarind {

// The headless program's log: lines handed over by any thread are written to
// a descriptor by a writer thread of its own, many at a time, so that
// connection threads never wait for the output. Control characters are shown
// escaped, as a line holds text from requests and must not forge lines of its
// own.
//
// The output may be a pipe whose reader went away or stopped reading: the
// writer waits for room a slice at a time and never holds up the threads that
// add lines, nor the program's end. A write that fails ends the console log;
// while the output takes nothing, lines beyond kConsoleLogQueueLimit bytes are
// dropped, and one line says how many once the output takes lines again.
class ConsoleLog {
public:
    // `onWriteFailed` hears, from the writer thread, the error of the write
    // that ended the log.
    explicit ConsoleLog(int fd = STDOUT_FILENO, std::function<void(int error)> onWriteFailed = {});
    // Writes what is still queued, giving up after kConsoleLogDrainTime, then
    // stops the writer.
    ~ConsoleLog();
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    void Add(std::string_view line);
    // The program's own text of whole lines, written as it is (its colour
    // codes kept) in its place among the log lines.
    void AddText(std::string_view text);
    // Returns true once every line added so far is written (or dropped, or
    // the log has ended), false when kConsoleLogFlushTime passes first. After
    // such a time-out a flush waits again only once the output took lines.
    bool Flush();

private:
    enum class Outcome { Written, Failed, GivenUp };
    void add(std::string_view text, bool shownEscaped);
    Outcome writeAll(std::string_view bytes, int& error);
    bool givenUp();
    void writeLoop();

    int fd_;
    std::function<void(int)> onWriteFailed_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::string queued_;
    std::size_t written_ = 0;
    std::size_t added_ = 0;
    std::size_t dropped_ = 0;
    bool ended_ = false;        // a write failed or the last lines were given up
    bool flushTimedOut_ = false;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point stopDeadline_;
    std::thread writer_;
};

}  // namespace lumarind
