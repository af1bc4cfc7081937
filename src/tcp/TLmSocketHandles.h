#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "tcp/TLmSocketHandle.h"

namespace lumarind {

// The server's ordered, owned bindings. Items are shared so that a listener
// can keep its binding alive on its own.
class TLmSocketHandles {
public:
    // Port given to every binding added here.
    int DefaultPort = 0;

    TLmSocketHandle& Add();
    std::size_t Count() const { return items_.size(); }
    TLmSocketHandle& operator[](std::size_t index) const { return *items_[index]; }
    const std::shared_ptr<TLmSocketHandle>& Item(std::size_t index) const { return items_[index]; }
    void Clear() { items_.clear(); }

private:
    std::vector<std::shared_ptr<TLmSocketHandle>> items_;
};

}  // namespace lumarind
