#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "WaitUntil.h"

namespace lumarind::test {

// A program started for a test, with its standard output and error read into
// one text. Killed and reaped when the object goes, whatever the test did.
class ChildProcess {
public:
    // `environment` holds NAME=VALUE entries that are added to, or replace,
    // the test's own environment. With `standardOutput` the program writes its
    // standard output there, and only its standard error is read.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment = {}, int standardOutput = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const;
    // The exit status once the program has ended, or nothing by the deadline.
    std::optional<int> waitForExit(std::chrono::milliseconds deadline);
    // Everything the program printed so far.
    std::string output();

private:
    void drain(bool block);

    pid_t pid_ = -1;
    int outputFd_ = -1;
    std::string output_;
    std::optional<int> status_;
};

}  // namespace lumarind::test
