#pragma once

#include <memory>

#include "tcp/TLmComponent.h"
#include "tcp/TLmIOHandler.h"
#include "tcp/TLmSocketHandle.h"

namespace lumarind {

class TLmListenerThread;

// Accepts connections for the server.
class TLmServerIOHandler : public TLmComponent {
public:
    // Called at every activation.
    virtual void Init() {}
    // Waits for and accepts one connection on `listening`; returns an open
    // handler, or nullptr when the listener was halted or `listening` closed.
    virtual std::unique_ptr<TLmIOHandler> AcceptConnection(TLmSocketHandle& listening,
                                                           TLmListenerThread* listener) = 0;
};

}  // namespace lumarind
