#include "mdns/NetworkName.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

namespace lumarind {

// Avahi calls back on its poll thread with the poll's lock held; every call
// into Avahi from another thread takes that lock.
struct NetworkName::Avahi {
    explicit Avahi(const Listener& told) : listener(told) {}
    ~Avahi()
    {
        if (poll)
            avahi_threaded_poll_stop(poll);
        if (group)
            avahi_entry_group_free(group);
        if (client)
            avahi_client_free(client);
        if (poll)
            avahi_threaded_poll_free(poll);
    }
    Avahi(const Avahi&) = delete;
    Avahi& operator=(const Avahi&) = delete;

    void tell(NetworkNameEvent::Kind kind, std::string detail = {}) const
    {
        listener(NetworkNameEvent{kind, service ? service->name : std::string(), hostName, std::move(detail)});
    }

    // Puts the wanted service on the network under its current name.
    void publish()
    {
        if (!service || !client || avahi_client_get_state(client) != AVAHI_CLIENT_S_RUNNING)
            return;  // the client's callback publishes once it runs
        if (!group)
            group = avahi_entry_group_new(client, &Avahi::groupChanged, this);
        if (!group) {
            tell(NetworkNameEvent::Kind::Failed, avahi_strerror(avahi_client_errno(client)));
            return;
        }
        avahi_entry_group_reset(group);
        for (;;) {
            const int added = avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                            AvahiPublishFlags(0), service->name.c_str(),
                                                            service->type.c_str(), nullptr, nullptr,
                                                            service->port, nullptr);
            if (added == AVAHI_ERR_COLLISION) {
                takeAlternativeName();
                continue;
            }
            const int committed = added < 0 ? added : avahi_entry_group_commit(group);
            if (committed < 0)
                tell(NetworkNameEvent::Kind::Failed, avahi_strerror(committed));
            return;
        }
    }

    // "Album" becomes "Album #2", then "Album #3"...
    void takeAlternativeName()
    {
        char* other = avahi_alternative_service_name(service->name.c_str());
        service->name = other;
        avahi_free(other);
    }

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* data)
    {
        auto* self = static_cast<Avahi*>(data);
        self->client = client;  // the first call comes before avahi_client_new returns
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            if (const char* host = avahi_client_get_host_name_fqdn(client))
                self->hostName = host;
            self->publish();
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The host's own name is being settled: announce again once it runs.
            if (self->group)
                avahi_entry_group_reset(self->group);
            break;
        case AVAHI_CLIENT_FAILURE:
            self->failed = true;
            self->tell(NetworkNameEvent::Kind::Failed, avahi_strerror(avahi_client_errno(client)));
            break;
        case AVAHI_CLIENT_CONNECTING:
            break;
        }
    }

    static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* data)
    {
        auto* self = static_cast<Avahi*>(data);
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            self->tell(NetworkNameEvent::Kind::Announced);
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            // Another machine has this name: take the next one.
            self->takeAlternativeName();
            self->publish();
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            self->tell(NetworkNameEvent::Kind::Failed,
                       avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
            break;
        case AVAHI_ENTRY_GROUP_UNCOMMITED:
        case AVAHI_ENTRY_GROUP_REGISTERING:
            break;
        }
    }

    const Listener& listener;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    std::optional<NetworkService> service;
    std::string hostName;
    bool failed = false;  // the daemon went away: a new connection is needed
};

namespace {

class PollLock {
public:
    explicit PollLock(AvahiThreadedPoll* poll) : poll_(poll) { avahi_threaded_poll_lock(poll_); }
    ~PollLock() { avahi_threaded_poll_unlock(poll_); }
    PollLock(const PollLock&) = delete;
    PollLock& operator=(const PollLock&) = delete;

private:
    AvahiThreadedPoll* poll_;
};

}  // namespace

NetworkName::NetworkName(Listener listener) : listener_(std::move(listener)) {}

NetworkName::~NetworkName() = default;

bool NetworkName::Announce(const NetworkService& service)
{
    if (avahi_) {
        const PollLock lock(avahi_->poll);
        if (!avahi_->failed) {
            avahi_->service = service;
            avahi_->publish();
            return true;
        }
    }
    avahi_.reset();  // outside the lock: this stops the poll thread
    auto avahi = std::make_unique<Avahi>(listener_);
    avahi->service = service;
    avahi->poll = avahi_threaded_poll_new();
    if (!avahi->poll) {
        avahi->tell(NetworkNameEvent::Kind::Failed, "out of memory");
        return false;
    }
    int error = 0;
    avahi->client = avahi_client_new(avahi_threaded_poll_get(avahi->poll), AvahiClientFlags(0),
                                     &Avahi::clientChanged, avahi.get(), &error);
    if (!avahi->client) {
        if (error == AVAHI_ERR_NO_DAEMON)
            avahi->tell(NetworkNameEvent::Kind::NoResponder);
        else
            avahi->tell(NetworkNameEvent::Kind::Failed, avahi_strerror(error));
        return false;
    }
    if (avahi_threaded_poll_start(avahi->poll) < 0) {
        avahi->tell(NetworkNameEvent::Kind::Failed, "its thread could not start");
        return false;
    }
    avahi_ = std::move(avahi);
    return true;
}

void NetworkName::Withdraw()
{
    if (!avahi_)
        return;
    const PollLock lock(avahi_->poll);
    avahi_->service.reset();
    if (avahi_->group)
        avahi_entry_group_reset(avahi_->group);
}

std::optional<std::string> NetworkName::HostName() const
{
    if (!avahi_)
        return std::nullopt;
    const PollLock lock(avahi_->poll);
    if (avahi_->hostName.empty() || avahi_->failed)
        return std::nullopt;
    return avahi_->hostName;
}

}  // namespace lumarind
