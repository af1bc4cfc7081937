#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "app/Settings.h"
#include "tls/SelfSignedCertificate.h"
#include "tls/TlsContext.h"

namespace lumarind {

// HTTPS for the album server, ready to switch on.
struct HttpsSetup {
    std::shared_ptr<const TlsContext> context;
    std::string certificateFile;
    std::chrono::system_clock::time_point notAfter;
    bool made = false;  // the program's own certificate, made just now
};

// The names and addresses this machine is reached by: its host name, that
// name in ".local", "localhost", 127.0.0.1, ::1 and its IPv4 addresses.
MachineIdentity ThisMachine();

// With a certificate file in the settings, that file and the key file (the
// certificate file again when no key file is named); else the program's own
// certificate beside the settings file, made when it is missing or near its
// end. Raises ETlsError naming the file and the reason when neither serves.
HttpsSetup PrepareHttps(const Settings& settings, const std::string& settingsFile,
                        std::chrono::system_clock::time_point now);

}  // namespace lumarind
