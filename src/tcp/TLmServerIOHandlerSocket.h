#pragma once

#include "tcp/TLmServerIOHandler.h"

namespace lumarind {

class TLmServerIOHandlerSocket : public TLmServerIOHandler {
public:
    // Looks at the listener's stop state at least every kListenerPollInterval
    // while it waits; closing `listening` ends the wait at once.
    std::unique_ptr<TLmIOHandler> AcceptConnection(TLmSocketHandle& listening,
                                                   TLmListenerThread* listener) override;
};

}  // namespace lumarind
