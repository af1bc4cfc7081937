/*
 * Runs a private D-Bus system bus and an Avahi daemon for one test at a time, so mDNS can be
 * published and browsed on loopback without the machine's own daemons. The constructor first takes
 * an exclusive flock on a shared file, which makes responders take turns across test processes. It
 * then writes the bus and daemon configurations into a per-process temp folder. Next it starts
 * dbus-daemon and waits for its socket, then starts avahi-daemon with the bus address in its
 * environment and waits for its startup line. Environment, UseInThisProcess and Browse all point
 * clients at that same bus. The destructor stops the daemon, removes the folder and releases the
 * lock last.
 */
#include "AvahiResponder.h"

#include "TempDir.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace lumarind::test {

namespace {

using namespace std::chrono_literals;

// Lock file taken in turn by every responder on the machine; it lives in /tmp rather than the
// per-process folder, so all test processes share it.
constexpr const char* kTurnFile = "/tmp/lumarind-test-avahi.lock";

std::filesystem::path folder()
{
    // Named by process id, so parallel test processes get separate bus sockets and Environment can
    // rebuild the path without an instance.
    return std::filesystem::temp_directory_path() / ("lumarind-test-avahi-" + std::to_string(::getpid()));
}

std::string run(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& environment)
{
    ChildProcess child(program, arguments, {environment});
    // A helper running longer than 30 seconds makes the call throw instead of hanging the test.
    if (!child.waitForExit(30s))
        throw std::runtime_error(program + " did not end");
    return child.output();
}

}  // namespace

AvahiResponder::AvahiResponder() : dir_(folder())
{
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // O_CLOEXEC keeps the lock descriptor out of the daemons started below, so the lock ends when
    // this object closes it.
    turn_ = ::open(kTurnFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Blocks until whoever holds the lock closes the file.
    if (turn_ < 0 || ::flock(turn_, LOCK_EX) != 0)
        throw std::runtime_error(std::string("cannot take ") + kTurnFile);
    WriteFile(dir_ / "bus.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>system</type><listen>unix:path=" + (dir_ / "bus").string() + "</listen>"
              "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
              "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n");
    WriteFile(dir_ / "avahi.conf", "[server]\nuse-ipv6=no\nallow-interfaces=lo\n[publish]\n");
    bus_.emplace("/usr/bin/dbus-daemon",
                 std::vector<std::string>{"--config-file=" + (dir_ / "bus.conf").string(), "--nofork", "--nopidfile"});
    // The bus creates its socket at dir_/bus once it listens; waiting for it keeps avahi-daemon
    // from starting before it can connect.
    if (!WaitUntil([&] { return std::filesystem::exists(dir_ / "bus"); }, 10s))
        throw std::runtime_error("the test's message bus did not start: " + bus_->output());
    daemon_.emplace("/usr/sbin/avahi-daemon",
                    std::vector<std::string>{"--no-drop-root", "--no-chroot", "--no-rlimits", "-f",
                                             (dir_ / "avahi.conf").string()},
                    std::vector<std::string>{Environment()});
    // Waiting for this line from avahi-daemon keeps tests from browsing before the daemon is
    // ready.
    if (!WaitUntil([&] { return daemon_->output().find("Server startup complete") != std::string::npos; }, 20s))
        throw std::runtime_error("the test's Avahi daemon did not start: " + daemon_->output());
}

AvahiResponder::~AvahiResponder()
{
    if (daemon_) {
        // SIGTERM with up to ten seconds to exit; the daemon is then released before the bus it
        // uses.
        daemon_->signal(SIGTERM);
        daemon_->waitForExit(10s);
    }
    daemon_.reset();
    bus_.reset();
    // The error_code form, so a failed removal cannot throw from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    if (turn_ >= 0)
        ::close(turn_);  // the next test's turn
}

std::string AvahiResponder::Environment()
{
    return "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (folder() / "bus").string();
}

void AvahiResponder::UseInThisProcess()
{
    const std::string assignment = Environment();
    // Splits NAME=value at the first '=' and sets it with overwrite, so D-Bus clients in this
    // process reach the test bus instead of the system one.
    const auto equals = assignment.find('=');
    ::setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(), 1);
}

std::string AvahiResponder::Browse(const std::string& type) const
{
    // --terminate lets avahi-browse end on its own after its listing, within run's 30-second
    // limit.
    return run("/usr/bin/avahi-browse", {"--resolve", "--parsable", "--terminate", type}, Environment());
}

}  // namespace lumarind::test
