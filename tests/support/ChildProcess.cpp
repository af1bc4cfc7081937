/*
 * Starts a program with posix_spawn and collects what it prints through one pipe. drain moves
 * whatever the pipe holds into output_, and waitForExit and output both drain before they answer.
 * waitForExit reaps the program and keeps its status in status_, which tells the destructor
 * whether it still has to kill and reap it.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <stdexcept>

extern char** environ;

namespace lumarind::test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, int standardOutput)
{
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the program; the dup2 copies onto descriptors 1
    // and 2 do not carry the flag, so only those reach it.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, standardOutput >= 0 ? standardOutput : pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);

    // The test runner may block signals; the program must start with none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        // The name keeps its '=', so an own "PATH=..." replaces an inherited PATH but not PATHX.
        const auto name = variable.substr(0, variable.find('=') + 1);
        if (std::none_of(environment.begin(), environment.end(),
                         [&](const std::string& own) { return own.starts_with(name); }))
            variables.emplace_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const int error = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    // The parent's write end was closed just before, so a read gives end of file once every copy
    // the program holds is closed.
    outputFd_ = pipeFds[0];
    if (error != 0) {
        ::close(outputFd_);
        throw std::runtime_error("cannot start " + program);
    }
}

ChildProcess::~ChildProcess()
{
    // Only a program not yet reaped is killed, and the wait reaps it so no zombie stays.
    if (!status_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    ::close(outputFd_);
}

void ChildProcess::signal(int number) const
{
    ::kill(pid_, number);
}

void ChildProcess::drain(bool block)
{
    char buffer[4096];
    for (;;) {
        pollfd fd{outputFd_, POLLIN, 0};
        // Each poll waits up to 100 ms when blocking and not at all otherwise; a timeout, end of
        // file or error ends the drain.
        if (::poll(&fd, 1, block ? 100 : 0) <= 0)
            return;
        const ssize_t got = ::read(outputFd_, buffer, sizeof buffer);
        if (got <= 0)
            return;
        output_.append(buffer, static_cast<std::size_t>(got));
    }
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!status_) {
        int status = 0;
        // Draining between tries keeps the pipe from filling and stalling a program that prints
        // much; a death by signal gives 128 plus the signal, 137 for SIGKILL.
        if (::waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        else if (std::chrono::steady_clock::now() > end)
            return std::nullopt;
        else
            drain(true);
    }
    drain(false);
    return status_;
}

std::string ChildProcess::output()
{
    drain(false);
    return output_;
}

}  // namespace lumarind::test
