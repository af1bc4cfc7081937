#include "app/AlbumNetworkName.h"

#include "app/AppTexts.h"

#include <utility>

namespace lumarind {

namespace texts = app_texts;

AlbumNetworkName::AlbumNetworkName(AlbumLog& log)
    : log_(log), name_([this](const NetworkNameEvent& event) { told(event); })
{
}

void AlbumNetworkName::ServerStarted(const std::string& title, std::uint16_t port)
{
    {
        const std::lock_guard guard(lock_);
        port_ = port;
    }
    // The title is what people read in their browser's list of sites nearby.
    name_.Announce({title.empty() ? std::string(texts::kUntitledAlbum) : title, std::string(texts::kServiceType), port});
}

void AlbumNetworkName::ServerStopped()
{
    name_.Withdraw();
    const std::lock_guard guard(lock_);
    address_.clear();
}

std::string AlbumNetworkName::Address() const
{
    const std::lock_guard guard(lock_);
    return address_;
}

void AlbumNetworkName::told(const NetworkNameEvent& event)
{
    switch (event.kind) {
    case NetworkNameEvent::Kind::NoResponder: {
        const std::lock_guard guard(lock_);
        if (std::exchange(toldNoResponder_, true))
            break;
        log_.AddLogLine(texts::kNoResponder);
        break;
    }
    case NetworkNameEvent::Kind::Announced: {
        std::string address;
        {
            const std::lock_guard guard(lock_);
            address_ = "http://" + event.host + ":" + std::to_string(port_) + "/";
            address = address_;
        }
        log_.AddLogLine(texts::kAnnounced, {event.name, address});
        break;
    }
    case NetworkNameEvent::Kind::Failed:
        log_.AddLogLine(texts::kNotAnnounced, {event.detail});
        break;
    }
}

}  // namespace lumarind
