#pragma once

#include "base/ELmException.h"

namespace lumarind {

// A picture could not be read or made into previews; the message says why.
class EPreviewError : public ELmException {
public:
    using ELmException::ELmException;
};

}  // namespace lumarind
