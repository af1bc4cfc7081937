#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lumarind {

// The headless program's log: lines handed over by any thread are written to
// a stream by a writer thread of its own, many at a time, so that connection
// threads never wait for the output. Control characters are shown escaped, as
// a line holds text from requests and must not forge lines of its own.
class ConsoleLog {
public:
    explicit ConsoleLog(std::FILE* stream = stdout);
    // Writes what is still queued, then stops the writer.
    ~ConsoleLog();
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    void Add(std::string_view line);
    // Returns once every line added so far is written.
    void Flush();

private:
    void writeLoop();

    std::FILE* stream_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::string queued_;
    std::size_t written_ = 0;
    std::size_t added_ = 0;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace lumarind
