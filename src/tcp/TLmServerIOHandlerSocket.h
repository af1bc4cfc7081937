#pragma once

#include <memory>

#include "tcp/TLmIOHandlerSocket.h"
#include "tcp/TLmServerIOHandler.h"

namespace lumarind {

class TLmServerIOHandlerSocket : public TLmServerIOHandler {
public:
    // Looks at the listener's stop state at least every kListenerPollInterval
    // while it waits; closing `listening` ends the wait at once.
    std::unique_ptr<TLmIOHandler> AcceptConnection(TLmSocketHandle& listening,
                                                   TLmListenerThread* listener) override;

protected:
    // The handler an accepted socket goes into, made before the accept; the
    // accepting thread does no more than that with it.
    virtual std::unique_ptr<TLmIOHandlerSocket> NewHandler();
};

}  // namespace lumarind
