#include "app/ConsoleLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/AppTexts.h"
#include "app/StopSignals.h"
#include "base/UniqueFd.h"
#include "WaitUntil.h"

namespace lumarind {
namespace {

std::string contentsOf(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, file))
        text.append(buffer, got);
    return text;
}

TEST(ConsoleLog, WritesEveryLineInOrderWithControlCharactersEscaped)
{
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::tmpfile(), &std::fclose);
    ConsoleLog log(fileno(file.get()));
    log.Add("Listening for HTTP connections on 0.0.0.0:80.");
    log.Add("Command GET /x\r\nforged received from 127.0.0.1:5");
    log.Add("tab\there, bell\a, delete\x7f");
    log.Flush();
    EXPECT_EQ(contentsOf(file.get()),
              "Listening for HTTP connections on 0.0.0.0:80.\n"
              "Command GET /x\\x0d\\x0aforged received from 127.0.0.1:5\n"
              "tab\\x09here, bell\\x07, delete\\x7f\n");
}

TEST(ConsoleLog, TheProgramsOwnTextIsWrittenAsItIsInItsPlace)
{
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::tmpfile(), &std::fclose);
    ConsoleLog log(fileno(file.get()));
    log.Add("before\x1b[0m");
    log.AddText("\x1b[30;47m\u2580\u2584\x1b[0m\n\x1b[30;47m \u2588\x1b[0m\n");
    log.Add("after");
    log.Flush();
    EXPECT_EQ(contentsOf(file.get()),
              "before\\x1b[0m\n\x1b[30;47m\u2580\u2584\x1b[0m\n\x1b[30;47m \u2588\x1b[0m\nafter\n");
}

TEST(ConsoleLog, LinesFromManyThreadsAllArriveEachThreadsInItsOrder)
{
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::tmpfile(), &std::fclose);
    {
        ConsoleLog log(fileno(file.get()));
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&log, t] {
                for (int i = 0; i < 1000; ++i)
                    log.Add("thread " + std::to_string(t) + " line " + std::to_string(i));
            });
        for (auto& writer : writers)
            writer.join();
    }  // the destructor writes what is still queued
    const std::string text = contentsOf(file.get());
    for (int t = 0; t < 4; ++t) {
        std::size_t at = 0;
        for (int i = 0; i < 1000; ++i) {
            at = text.find("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n", at);
            ASSERT_NE(at, std::string::npos) << "thread " << t << " line " << i;
        }
    }
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4000);
}

// A pipe standing for standard output, its buffer as small as the system
// allows, so that a reader who stops is felt after a few lines.
struct SmallPipe {
    SmallPipe()
    {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        reader = UniqueFd(fds[0]);
        writer = UniqueFd(fds[1]);
        capacity = static_cast<std::size_t>(::fcntl(writer.get(), F_SETPIPE_SZ, 4096));
    }

    // Reads until `text` holds `wanted`; false when nothing more comes in time.
    bool readUntil(std::string& text, std::string_view wanted)
    {
        return readUntil(text, [&] { return text.find(wanted) != std::string::npos; });
    }

    bool readUntil(std::string& text, const std::function<bool()>& done)
    {
        char buffer[65536];
        while (!done()) {
            pollfd ready{reader.get(), POLLIN, 0};
            if (::poll(&ready, 1, 5000) <= 0)
                return false;
            const ssize_t got = ::read(reader.get(), buffer, sizeof buffer);
            if (got <= 0)
                return false;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    UniqueFd reader;
    UniqueFd writer;
    std::size_t capacity = 0;
};

TEST(ConsoleLog, AWriteThatFailsEndsTheLogAndSaysWhyOnce)
{
    IgnoreBrokenPipes();  // as the program does; else the test itself would die
    SmallPipe output;
    output.reader.reset();  // `| head -1` has gone
    std::atomic<int> failures{0};
    std::atomic<int> failure{0};
    ConsoleLog log(output.writer.get(), [&](int error) {
        failure = error;
        ++failures;
    });
    log.Add("Listening for HTTP connections on 0.0.0.0:80.");
    EXPECT_TRUE(log.Flush()) << "an ended log holds no flush";
    ASSERT_TRUE(test::WaitUntil([&] { return failures > 0; }));
    EXPECT_EQ(failure, EPIPE);
    for (int i = 0; i < 100; ++i)
        log.Add("User logged in");
    EXPECT_TRUE(log.Flush());
    EXPECT_EQ(failures, 1);
}

TEST(ConsoleLog, AReaderWhoStopsCostsABoundedQueueAndTheDroppedLinesAreCounted)
{
    SmallPipe output;
    const std::string padding(90, 'x');
    const std::size_t lineSize = padding.size() + 12;
    const std::size_t lines = 3 * kConsoleLogQueueLimit / lineSize;
    ConsoleLog log(output.writer.get());
    for (std::size_t i = 0; i < lines; ++i) {
        char number[24];  // room for any size_t; the numbers used take 10 digits
        std::snprintf(number, sizeof number, "%010zu ", i);
        log.Add(number + padding);
    }

    // The reader comes back: the kept lines arrive in order, and each run of
    // dropped ones is counted where it was. Usually that is one run; a writer
    // that a busy machine kept waiting may have taken a batch while the lines
    // were still coming, and then a second run follows.
    std::string text;
    std::size_t accounted = 0;  // kept and counted lines in the complete lines read so far
    std::vector<std::size_t> notices;  // where each count stands in the text
    std::string failure;
    const std::string_view droppedText = " log lines were dropped: the output was not read fast enough.";
    const auto walk = [&] {
        accounted = 0;
        notices.clear();
        for (std::size_t at = 0, end; failure.empty() && (end = text.find('\n', at)) != std::string::npos;
             at = end + 1) {
            const std::string line = text.substr(at, end - at);
            char expected[12];
            std::snprintf(expected, sizeof expected, "%010zu ", accounted);
            if (line == expected + padding) {
                ++accounted;
            } else if (line.ends_with(droppedText) && line.size() > droppedText.size()) {
                notices.push_back(at);
                accounted += std::stoul(line.substr(0, line.size() - droppedText.size()));
            } else if (line != "after") {
                failure = "line " + std::to_string(accounted) + " expected, got: " + line.substr(0, 40);
            }
        }
        return !failure.empty() || accounted >= lines;
    };
    ASSERT_TRUE(output.readUntil(text, walk)) << "accounted for " << accounted << " of " << lines;
    ASSERT_EQ(failure, "") << "in order, without a gap";
    EXPECT_EQ(accounted, lines) << "every dropped line counted";
    ASSERT_FALSE(notices.empty());
    EXPECT_LE(notices.size(), 2u);
    EXPECT_LE(notices.front(), 2 * (kConsoleLogQueueLimit + lineSize) + output.capacity)
        << "the batch being written and one full queue at most";

    log.Add("after");
    ASSERT_TRUE(output.readUntil(text, "after\n"));
    EXPECT_TRUE(log.Flush());
    EXPECT_EQ(text.find("\nafter\n"), text.size() - 7) << "the new line comes after all the others, once";
}

TEST(ConsoleLog, AnOutputNobodyReadsHoldsTheEndForItsTimeLimitsOnly)
{
    using Clock = std::chrono::steady_clock;
    SmallPipe output;
    const auto started = Clock::now();
    {
        ConsoleLog log(output.writer.get());
        for (int i = 0; i < 1000; ++i)
            log.Add("Serving file /srv/album/a.jpg (1000 bytes / 1000 bytes sent) to 127.0.0.1:5000");
        EXPECT_FALSE(log.Flush());
        EXPECT_GE(Clock::now() - started, kConsoleLogFlushTime);
        const auto again = Clock::now();
        EXPECT_FALSE(log.Flush());
        EXPECT_LT(Clock::now() - again, kConsoleLogFlushTime) << "no second wait while nothing moved";
    }  // the writer is blocked on the full pipe: the destructor gives up on it
    EXPECT_LT(Clock::now() - started, kConsoleLogFlushTime + kConsoleLogDrainTime + std::chrono::seconds(2));
}

}  // namespace
}  // namespace lumarind
