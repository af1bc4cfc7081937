#pragma once

#include "base/ELmException.h"

namespace lumarind {

// HTTPS cannot be offered: a certificate or key that cannot be read or made,
// or that do not belong together. The message names the file and the reason.
class ETlsError : public ELmException {
public:
    using ELmException::ELmException;
};

}  // namespace lumarind
