#pragma once

#include "base/ELmException.h"

namespace lumarind {

// Errors of the HTTP engine; their texts are in HttpConstants.h.
class ELmHTTPServerError : public ELmException {
public:
    using ELmException::ELmException;
};

class ELmHTTPErrorParsingCommand : public ELmHTTPServerError {
public:
    ELmHTTPErrorParsingCommand();
};

class ELmHTTPUnsupportedAuthorisationScheme : public ELmHTTPServerError {
public:
    ELmHTTPUnsupportedAuthorisationScheme();
};

class ELmHTTPHeaderAlreadyWritten : public ELmHTTPServerError {
public:
    ELmHTTPHeaderAlreadyWritten();
};

class ELmHTTPCannotSwitchSessionStateWhenActive : public ELmHTTPServerError {
public:
    ELmHTTPCannotSwitchSessionStateWhenActive();
};

}  // namespace lumarind
