#pragma once

#include <stdexcept>
#include <string>

namespace lumarind {

// The name of the exception's class without its namespace, as log lines show
// it: "ELmCouldNotBindSocket".
std::string ExceptionClassName(const std::exception& exception);

// Base of every error the system raises; the message is the exact text a user
// or a log line sees.
class ELmException : public std::runtime_error {
public:
    explicit ELmException(const std::string& message) : std::runtime_error(message) {}
};

// Expected conditions (a peer going away) that end an operation without being
// reported as failures.
class ELmSilentException : public ELmException {
public:
    using ELmException::ELmException;
};

}  // namespace lumarind
