#pragma once

namespace lumarind {

// Runs `finally` after `body`, also when `body` raises; the exception goes on.
template <class Body, class Finally>
void TryFinally(Body&& body, Finally&& finally)
{
    try {
        body();
    } catch (...) {
        finally();
        throw;
    }
    finally();
}

}  // namespace lumarind
