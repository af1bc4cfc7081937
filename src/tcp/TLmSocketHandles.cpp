#include "tcp/TLmSocketHandles.h"

namespace lumarind {

TLmSocketHandle& TLmSocketHandles::Add()
{
    return *items_.emplace_back(std::make_shared<TLmSocketHandle>(DefaultPort));
}

}  // namespace lumarind
