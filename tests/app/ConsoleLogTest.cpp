#include "app/ConsoleLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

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

}  // namespace
}  // namespace lumarind
