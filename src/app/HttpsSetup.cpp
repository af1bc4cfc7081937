/*
 * Sets up HTTPS. A certificate named in the settings is read as given. Otherwise a self-signed
 * certificate is kept beside the settings file, made for this machine's names and addresses as
 * ThisMachine gathers them.
 */
#include "app/HttpsSetup.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

#include "app/MachineAddress.h"
#include "tls/CertificatePair.h"

namespace lumarind {

MachineIdentity ThisMachine()
{
    char name[HOST_NAME_MAX + 1] = {};
    MachineIdentity machine;
    // Passing one byte less than the buffer keeps a zero at its end, even when a long name is cut
    // short.
    if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') {
        machine.hostName = name;
        machine.dnsNames = {machine.hostName, machine.hostName + ".local"};
    }
    machine.dnsNames.emplace_back("localhost");
    machine.ipAddresses = {"127.0.0.1", "::1"};
    if (const auto addresses = MachineIPv4Addresses())
        machine.ipAddresses.insert(machine.ipAddresses.end(), addresses->begin(), addresses->end());
    // This is set only after the DNS names are built, so a machine without a name lists localhost
    // once.
    if (machine.hostName.empty())
        machine.hostName = "localhost";
    return machine;
}

HttpsSetup PrepareHttps(const Settings& settings, const std::string& settingsFile,
                        std::chrono::system_clock::time_point now)
{
    HttpsSetup setup;
    if (!settings.certificate.empty()) {
        // Without a key file, the key is read from the certificate's own file.
        const std::string& keyFile = settings.key.empty() ? settings.certificate : settings.key;
        const CertificatePair pair = ReadCertificatePair(settings.certificate, keyFile);
        setup.context = std::make_shared<const TlsContext>(pair);
        setup.certificateFile = settings.certificate;
        setup.notAfter = pair.NotAfter();
        return setup;
    }
    // A bare file name such as vellisto.ini has an empty parent, so the certificate goes to the
    // current folder.
    const std::string folder = std::filesystem::path(settingsFile).parent_path().string();
    const KeptCertificate kept = EnsureSelfSignedCertificate(folder.empty() ? "." : folder, ThisMachine(), now);
    setup.context = std::make_shared<const TlsContext>(ReadCertificatePair(kept.certificateFile, kept.keyFile));
    setup.certificateFile = kept.certificateFile;
    setup.notAfter = kept.notAfter;
    setup.made = kept.made;
    return setup;
}

}  // namespace lumarind
