/*
 * Keeps one TCP port mapped on the router from a thread of its own. Open, Close and the destructor
 * only write the wanted port into Shared under its lock, count the request and wake the Worker.
 * The Worker loop compares that wish with the port it holds and the port it last asked for. It
 * removes a stale mapping before mapping a new one, and renews a held mapping on a timer. It then
 * publishes `holding` and `handled`, which AwaitClosed waits on. Shared is reference-counted so
 * that a worker thread the destructor detaches still has valid state.
 */
#include "router/PortKeeper.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "router/PortGateway.h"
#include "router/SharedAddress.h"

namespace lumarind {

namespace {

using Clock = std::chrono::steady_clock;

// Starts a report with only the outcome and the local port; the caller fills the rest.
PortReport reportOf(PortOutcome outcome, int port)
{
    PortReport report;
    report.outcome = outcome;
    report.port = port;
    return report;
}

}  // namespace

// What the keeper and its thread share. The thread holds it too, so that a
// thread left behind at exit never uses what the keeper owned.
struct PortKeeper::Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<int> wanted;  // the port to keep open, while the album serves
    bool ending = false;
    std::uint64_t requests = 0;  // Open and Close calls so far
    std::uint64_t handled = 0;   // of those, the ones the thread has carried out
    bool holding = false;        // a mapping is held on the router
    // Set by the worker as its last step; the destructor and AwaitClosed wait for it.
    bool finished = false;

    // Apart from `lock`, so that the keeper can wait for the thread while it talks.
    std::mutex listenerLock;
    // Cleared by the destructor before it detaches the thread, so that a late worker tells nobody.
    Listener listener;

    void tell(const PortReport& report)
    {
        const std::lock_guard guard(listenerLock);
        if (listener)
            listener(report);
    }
};

// The keeper's thread: every router call, and everything it learns of the router.
class PortKeeper::Worker {
public:
    Worker(std::shared_ptr<Shared> shared, Options options) : shared_(std::move(shared)), options_(std::move(options))
    {
    }

    // Runs until `ending`, with `lock` held except around router calls, which take seconds.
    void Run()
    {
        std::unique_lock guard(shared_->lock);
        for (;;) {
            // Snapshot taken before any work: a request that arrives while the lock is released
            // leaves `handled` behind `requests`, so AwaitClosed cannot report done too early.
            const std::uint64_t seen = shared_->requests;
            // Ending overrides the wish, so the loop removes any held mapping before it stops.
            const std::optional<int> wanted = shared_->ending ? std::nullopt : shared_->wanted;
            // Removal comes first. For example, when 8080 is held and Open(9090) arrives, this
            // pass removes 8080 and clears `attempted_`. The next pass sees 9090 as new and asks
            // for it with `first` set.
            if (held_ && held_ != wanted) {
                const int port = *held_;
                guard.unlock();
                remove(port);
                guard.lock();
                continue;
            }
            // Either the wished port changed, or the renewal or retry time of the current one has
            // come.
            if (wanted != attempted_ || (attempted_ && Clock::now() >= nextAttempt_)) {
                // Only a changed port reports Asking; a renewal stays quiet unless its outcome
                // differs.
                const bool first = wanted != attempted_;
                attempted_ = wanted;
                // A Close after a failed attempt only forgets the attempt, with no router call.
                if (wanted) {
                    guard.unlock();
                    attempt(*wanted, first);
                    guard.lock();
                }
                continue;
            }
            // Reached only when nothing is left to do, so these values describe a settled state.
            shared_->holding = held_.has_value();
            shared_->handled = seen;
            shared_->changed.notify_all();
            if (shared_->ending)
                break;
            // A port that was asked for, mapped or refused, is asked again at `nextAttempt_`; with
            // none there is nothing to time, so the loop waits for a request.
            if (attempted_)
                shared_->changed.wait_until(guard, nextAttempt_);
            else
                shared_->changed.wait(guard);
        }
        shared_->finished = true;
        shared_->changed.notify_all();
    }

private:
    void attempt(int port, bool first)
    {
        if (first) {
            // Forgetting the last report makes sure the Asking report and the first result for a
            // new port are told even if they equal earlier ones.
            lastTold_.reset();
            tell(reportOf(PortOutcome::Asking, port));
        }
        const PortReport report = open(port);
        // A held mapping is renewed at half the lease the router granted, and a failure is retried
        // at half the lease asked for. A granted 3600 renews after 1800 s. A granted 0 (permanent)
        // uses kPermanentLeaseRefreshSeconds: 1800, halved to 900 s.
        nextAttempt_ = Clock::now() + renewalAfter(report.outcome == PortOutcome::Open ? grantedLease_
                                                                                       : options_.leaseSeconds);
        tell(report);
    }

    PortReport open(int port)
    {
        PortReport report = reportOf(PortOutcome::NoRouter, port);
        // The gateway is looked for only when none is cached; a renewal reuses the one that mapped
        // the port.
        if (!gateway_)
            gateway_ = FindGateway(options_.target);
        if (!gateway_)
            return report;
        report.protocol = gateway_->Protocol();
        const AddressAnswer address = gateway_->ExternalAddress();
        if (!address.accepted)
            return failed(report, PortOutcome::Refused, address.reason);
        // Mapping is not even tried behind an address the internet cannot reach.
        if (IsSharedAddress(address.address))
            return failed(report, PortOutcome::SharedAddress, {});
        const MappingAnswer mapping = gateway_->Map(port, options_.leaseSeconds);
        if (!mapping.accepted)
            return failed(report, PortOutcome::Refused, mapping.reason);
        // `held_` is set only after the router accepted, so removal is attempted only for real
        // mappings.
        held_ = port;
        grantedLease_ = mapping.leaseSeconds;
        report.outcome = PortOutcome::Open;
        report.externalAddress = address.address;
        report.externalPort = mapping.externalPort;
        report.permanent = mapping.leaseSeconds == 0;
        return report;
    }

    // A router that fails while no mapping is held is looked for anew next
    // time; one that fails a renewal keeps its mapping, to be renewed or
    // removed later.
    PortReport failed(PortReport report, PortOutcome outcome, std::string reason)
    {
        report.outcome = outcome;
        report.reason = std::move(reason);
        if (!held_)
            gateway_.reset();
        return report;
    }

    void remove(int port)
    {
        // `gateway_` is set here, because `held_` is only set after a gateway mapped the port.
        PortReport report = reportOf(PortOutcome::Closed, port);
        report.protocol = gateway_->Protocol();
        const RouterAnswer answer = gateway_->Unmap(port);
        if (!answer.accepted) {
            report.outcome = PortOutcome::NotClosed;
            report.reason = answer.reason;
        }
        // The mapping counts as gone even when the router refused to remove it. The report says
        // NotClosed, and the loop does not retry the removal forever.
        held_.reset();
        // Clearing the attempt makes a later Open of the same port count as new, with its Asking
        // report.
        attempted_.reset();
        lastTold_.reset();
        tell(report);
    }

    Clock::duration renewalAfter(int leaseSeconds) const
    {
        // A lease of 1 s gives 0.5 s, which is raised to kShortestRenewal so the loop never spins.
        const std::chrono::seconds lease(leaseSeconds > 0 ? leaseSeconds : kPermanentLeaseRefreshSeconds);
        return std::max<Clock::duration>(lease / 2, kShortestRenewal);
    }

    void tell(const PortReport& report)
    {
        // Drops a report equal to the last one told, such as a renewal with the same address, port
        // and lease.
        if (lastTold_ == report)
            return;
        lastTold_ = report;
        shared_->tell(report);
    }

    std::shared_ptr<Shared> shared_;
    Options options_;
    std::unique_ptr<PortGateway> gateway_;
    std::optional<int> held_;       // the port mapped on the router
    std::optional<int> attempted_;  // the port last asked for, mapped or not
    // Lease from the last accepted Map; 0 means the router keeps the mapping for good.
    int grantedLease_ = 0;
    // When the held or failed port is next asked for; meaningful only while `attempted_` is set.
    Clock::time_point nextAttempt_;
    std::optional<PortReport> lastTold_;
};

PortKeeper::PortKeeper(Options options, Listener listener) : shared_(std::make_shared<Shared>())
{
    shared_->listener = std::move(listener);
    // The worker moves into the thread and keeps its own reference to Shared; the listener is set
    // before the thread starts.
    thread_ = std::thread([worker = Worker(shared_, std::move(options))]() mutable { worker.Run(); });
}

PortKeeper::~PortKeeper()
{
    {
        const std::lock_guard guard(shared_->lock);
        shared_->ending = true;
        // Counting the end as a request keeps AwaitClosed from seeing the old `handled` as
        // current.
        ++shared_->requests;
    }
    shared_->changed.notify_all();
    bool finished = false;
    {
        std::unique_lock guard(shared_->lock);
        // After AwaitClosed timed out, the router is not waited for again.
        const auto wait = gaveUp_ ? std::chrono::milliseconds(0) : kRouterExitWait;
        finished = shared_->changed.wait_for(guard, wait, [this] { return shared_->finished; });
    }
    if (finished) {
        thread_.join();
        return;
    }
    {
        // Taking `listenerLock` waits for a report being told to finish, and the detached thread
        // tells nobody afterwards.
        const std::lock_guard guard(shared_->listenerLock);
        shared_->listener = nullptr;
    }
    thread_.detach();
}

void PortKeeper::request(std::optional<int> port)
{
    {
        const std::lock_guard guard(shared_->lock);
        shared_->wanted = port;
        ++shared_->requests;
    }
    // Notified after the lock is released, so the woken worker does not block on it.
    shared_->changed.notify_all();
}

void PortKeeper::Open(int port)
{
    request(port);
}

void PortKeeper::Close()
{
    request(std::nullopt);
}

bool PortKeeper::AwaitClosed(std::chrono::milliseconds limit)
{
    std::unique_lock guard(shared_->lock);
    const bool closed = shared_->changed.wait_for(guard, limit, [this] {
        // Done when the worker stopped, or when it caught up with every request and holds no
        // mapping.
        return shared_->finished || (shared_->handled == shared_->requests && !shared_->holding);
    });
    if (!closed)
        gaveUp_ = true;
    return closed;
}

}  // namespace lumarind
