#include "http/ELmHTTPServerError.h"

#include <string>

#include "http/HttpConstants.h"

namespace lumarind {

ELmHTTPErrorParsingCommand::ELmHTTPErrorParsingCommand()
    : ELmHTTPServerError(std::string(kErrParsingCommand)) {}

ELmHTTPUnsupportedAuthorisationScheme::ELmHTTPUnsupportedAuthorisationScheme()
    : ELmHTTPServerError(std::string(kErrUnsupportedAuthorisationScheme)) {}

ELmHTTPHeaderAlreadyWritten::ELmHTTPHeaderAlreadyWritten()
    : ELmHTTPServerError(std::string(kErrHeaderAlreadyWritten)) {}

ELmHTTPCannotSwitchSessionStateWhenActive::ELmHTTPCannotSwitchSessionStateWhenActive()
    : ELmHTTPServerError(std::string(kErrCannotSwitchSessionState)) {}

}  // namespace lumarind
