/*
 * Makes and keeps the program's own certificate: an EC P-256 key and a self-signed X.509 v3
 * certificate that is its own authority and names the machine's host names and addresses.
 * MakeSelfSignedCertificate fills the certificate in a fixed order (serial, validity, key,
 * subject, extensions, then the signature over all of it). Along the way it turns any OpenSSL
 * failure into ETlsError through Fail and Check. EnsureSelfSignedCertificate reuses the pair on
 * disk while enough of its lifetime is left. Otherwise it makes a new pair and writes the key,
 * then the certificate, through WriteReplacing, which swaps each file in by a rename.
 */
#include "tls/SelfSignedCertificate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/TextUtil.h"
#include "base/UniqueFd.h"
#include "tls/ETlsError.h"
#include "tls/TlsConstants.h"
#include "tls/TlsTexts.h"

namespace lumarind {

namespace texts = tls_texts;

namespace {

constexpr std::size_t kSerialBytes = 16;
constexpr int kMaxCommonName = 64;  // the longest common name X.509 allows

// The message is kCannotSetUp formatted around OpenSslReason(what).
[[noreturn]] void Fail(std::string_view what)
{
    throw ETlsError(Format(texts::kCannotSetUp, {OpenSslReason(what)}));
}

void Check(int result, std::string_view what)
{
    // Only 1 counts as success; 0 and negative results both fail.
    if (result != 1)
        Fail(what);
}

bool IsDnsName(std::string_view name)
{
    // Up to 253 characters of letters, digits, '-' and '.', not starting with '-' or '.'; a name
    // such as "my photos" is left out of the certificate.
    return !name.empty() && name.size() <= 253 && name.front() != '-' && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.';
           });
}

struct GeneralNamesFree {
    void operator()(GENERAL_NAMES* names) const noexcept { GENERAL_NAMES_free(names); }
};

void AddName(GENERAL_NAMES& names, int type, ASN1_STRING* value)
{
    // On failure `value` is freed here, as nothing owns it yet; after set0 it belongs to `name`,
    // which the push hands to the stack.
    GENERAL_NAME* name = GENERAL_NAME_new();
    if (name == nullptr) {
        ASN1_STRING_free(value);
        Fail("GENERAL_NAME_new");
    }
    GENERAL_NAME_set0_value(name, type, value);
    sk_GENERAL_NAME_push(&names, name);
}

// subjectAltName: the names a browser compares with the address it opened.
void AddSubjectAltNames(X509& certificate, const MachineIdentity& machine)
{
    const std::unique_ptr<GENERAL_NAMES, GeneralNamesFree> names(sk_GENERAL_NAME_new_null());
    std::vector<std::string> seen;
    // One list serves both kinds: DNS names are compared in lower case, so "Photos" after "photos"
    // is skipped, while addresses are compared as written.
    const auto firstTime = [&](const std::string& entry) {
        if (std::find(seen.begin(), seen.end(), entry) != seen.end())
            return false;
        seen.push_back(entry);
        return true;
    };
    for (const std::string& dns : machine.dnsNames) {
        if (!IsDnsName(dns) || !firstTime(LowerCase(dns)))
            continue;
        ASN1_IA5STRING* value = ASN1_IA5STRING_new();
        ASN1_STRING_set(value, dns.data(), static_cast<int>(dns.size()));
        AddName(*names, GEN_DNS, value);
    }
    for (const std::string& address : machine.ipAddresses) {
        unsigned char bytes[16] = {};
        // The family is chosen by the presence of ':' alone; inet_pton then refuses anything that
        // is no valid address of that family, and the entry is skipped.
        const int family = address.find(':') == std::string::npos ? AF_INET : AF_INET6;
        if (::inet_pton(family, address.c_str(), bytes) != 1 || !firstTime(address))
            continue;
        ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
        // IPv4 addresses are stored as 4 bytes and IPv6 addresses as 16, the raw forms
        // subjectAltName holds.
        ASN1_OCTET_STRING_set(value, bytes, family == AF_INET ? 4 : 16);
        AddName(*names, GEN_IPADD, value);
    }
    // The stack is encoded into the extension here; the unique_ptr then frees the stack and every
    // name in it.
    Check(X509_add1_ext_i2d(&certificate, NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT), "subjectAltName");
}

void AddExtension(X509& certificate, X509V3_CTX& context, int nid, const char* value)
{
    // With no configuration database, `value` is parsed as the extension's text form; the
    // certificate set in `context` supplies what "hash" and "keyid" need.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr)
        Fail(value);
    const int added = X509_add_ext(&certificate, extension, -1);
    // X509_add_ext adds a copy, so this one is freed whether or not adding worked.
    X509_EXTENSION_free(extension);
    Check(added, value);
}

void SetRandomSerial(X509& certificate)
{
    unsigned char serial[kSerialBytes];
    Check(RAND_bytes(serial, sizeof serial), "RAND_bytes");
    // Clearing the top bit keeps the DER integer positive; setting 0x40 keeps the first byte
    // non-zero, so all 16 bytes count. 0xFF becomes 0x7F, and 0x00 becomes 0x40.
    serial[0] = static_cast<unsigned char>((serial[0] & 0x7f) | 0x40);  // positive, and of full length
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool set = number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(&certificate)) != nullptr;
    BN_free(number);
    if (!set)
        Fail("serial number");
}

// Writes `bytes` to a temporary file beside `path`, with `mode` from the
// start, and renames it over `path`: readers see the old file or the new one.
void WriteReplacing(const std::string& path, const std::string& bytes, mode_t mode)
{
    // mkostemp replaces the six X's in place, which is why `temporary` is passed as writable data.
    std::string temporary = path + ".XXXXXX";
    // mkostemp creates the file for its owner only (0600), whatever the umask.
    const UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
    // mkostemp's mode is already 0600, so fchmod runs only for other modes, before any byte is
    // written.
    bool written = file.valid() && (mode == 0600 || ::fchmod(file.get(), mode) == 0);
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t result = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (result == -1 && errno == EINTR)
            continue;
        // A write of zero bytes also ends the loop as a failure.
        written = result > 0;
        done += written ? static_cast<std::size_t>(result) : 0;
    }
    // fsync comes before rename, so the name is only moved to a file whose bytes have been
    // flushed.
    written = written && ::fsync(file.get()) == 0 && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        // errno is saved before unlink, which may change it; the temporary is removed only when
        // mkostemp created it.
        const int error = errno;
        if (file.valid())
            ::unlink(temporary.c_str());
        throw ETlsError(std::strerror(error));
    }
}

}  // namespace

CertificatePair MakeSelfSignedCertificate(const MachineIdentity& machine, std::chrono::system_clock::time_point now)
{
    // Clears OpenSSL's error queue so that what it holds after a failure stems from this call.
    ERR_clear_error();
    CertificatePair pair;
    pair.key.reset(EVP_EC_gen("P-256"));
    if (!pair.key)
        Fail("EVP_EC_gen");
    pair.certificate.reset(X509_new());
    X509& certificate = *pair.certificate;
    Check(X509_set_version(&certificate, X509_VERSION_3), "X509_set_version");
    SetRandomSerial(certificate);
    const auto seconds = [](std::chrono::system_clock::time_point moment) {
        return std::chrono::system_clock::to_time_t(moment);
    };
    // notBefore lies kCertificateBackdating before `now`, so a client whose clock is somewhat
    // behind still finds the certificate valid.
    if (ASN1_TIME_set(X509_getm_notBefore(&certificate), seconds(now - kCertificateBackdating)) == nullptr ||
        ASN1_TIME_set(X509_getm_notAfter(&certificate), seconds(now + kCertificateLifetime)) == nullptr)
        Fail("validity");
    Check(X509_set_pubkey(&certificate, pair.key.get()), "X509_set_pubkey");

    X509_NAME* subject = X509_get_subject_name(&certificate);
    std::string commonName = Format(texts::kCertificateSubject, {machine.hostName});
    // Counted in bytes: a 70-byte subject keeps its first 64.
    if (commonName.size() > kMaxCommonName)
        commonName.resize(kMaxCommonName);
    const std::string organization(texts::kCertificateOrganization);
    const auto text = [](const std::string& value) { return reinterpret_cast<const unsigned char*>(value.c_str()); };
    Check(X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8, text(organization), -1, -1, 0), "O");
    Check(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, text(commonName), -1, -1, 0), "CN");
    // Issuer equals subject: the certificate signs itself.
    Check(X509_set_issuer_name(&certificate, subject), "X509_set_issuer_name");

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject in `context`, which the key identifier extensions
    // below take their data from.
    X509V3_set_ctx(&context, &certificate, &certificate, nullptr, nullptr, 0);
    // Its own authority, so that a phone or a browser can be told to trust
    // it, for this one machine only (no certificates below it).
    AddExtension(certificate, context, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(certificate, context, NID_key_usage, "critical,digitalSignature,keyCertSign");
    AddExtension(certificate, context, NID_ext_key_usage, "serverAuth");
    AddExtension(certificate, context, NID_subject_key_identifier, "hash");
    // "keyid:always" copies the issuer's subject key identifier, here the one added on the line
    // before, so that extension must come first.
    AddExtension(certificate, context, NID_authority_key_identifier, "keyid:always");
    AddSubjectAltNames(certificate, machine);
    // Signing comes last because the signature covers every field and extension set above.
    if (X509_sign(&certificate, pair.key.get(), EVP_sha256()) <= 0)
        Fail("X509_sign");
    return pair;
}

KeptCertificate EnsureSelfSignedCertificate(const std::string& folder, const MachineIdentity& machine,
                                            std::chrono::system_clock::time_point now)
{
    // A '/' is added unless the folder is empty or already ends in one; an empty folder leaves the
    // bare file names.
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    KeptCertificate kept{base + std::string(kCertificateFileName), base + std::string(kKeyFileName), {}, false};
    try {
        const CertificatePair pair = ReadCertificatePair(kept.certificateFile, kept.keyFile);
        kept.notAfter = pair.NotAfter();
        // With more than kCertificateRenewal left the kept pair is returned untouched; with less,
        // or after a read failure, a new one replaces it.
        if (kept.notAfter - now > kCertificateRenewal)
            return kept;
    } catch (const ETlsError&) {
        // Missing, damaged or apart from its key: made anew below.
    }
    const CertificatePair pair = MakeSelfSignedCertificate(machine, now);
    try {
        // Should the certificate not follow its new key, the two no longer
        // match, and the next start makes both anew.
        WriteReplacing(kept.keyFile, PrivateKeyPem(pair), 0600);
        WriteReplacing(kept.certificateFile, CertificatePem(pair), 0644);
    } catch (const ETlsError& error) {
        // A failure from either write is raised again with the folder named.
        throw ETlsError(Format(texts::kCannotMakeCertificate, {folder, error.what()}));
    }
    kept.notAfter = pair.NotAfter();
    kept.made = true;
    return kept;
}

}  // namespace lumarind
