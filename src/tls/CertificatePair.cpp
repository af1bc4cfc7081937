#include "tls/CertificatePair.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/TextUtil.h"
#include "base/UniqueFd.h"
#include "tls/ETlsError.h"
#include "tls/TlsTexts.h"

namespace lumarind {

namespace texts = tls_texts;

namespace {

// What every PEM certificate, and every PEM private key of any kind, holds;
// a file without it is the wrong file rather than a damaged one.
constexpr std::string_view kCertificateMark = "CERTIFICATE-----";
constexpr std::string_view kKeyMark = "PRIVATE KEY-----";

// The file's bytes; the system's reason when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& content, std::string& reason)
{
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    content.clear();
    char buffer[16384];
    ssize_t got = file.valid() ? 0 : -1;
    while (file.valid() && (got = ::read(file.get(), buffer, sizeof buffer)) != 0) {
        if (got == -1 && errno == EINTR)
            continue;
        if (got == -1)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    if (got == -1)
        reason = std::strerror(errno);
    return got != -1;
}

BioPtr MemoryBio(const std::string& content)
{
    return BioPtr(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
}

// A key protected by a password cannot be used unattended: no prompt.
int NoPassword(char*, int, int, void*)
{
    return 0;
}

std::string BioText(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

}  // namespace

std::string OpenSslReason(std::string_view fallback)
{
    const unsigned long error = ERR_peek_last_error();
    const char* reason = error != 0 ? ERR_reason_error_string(error) : nullptr;
    std::string text = reason != nullptr ? std::string(reason) : std::string(fallback);
    ERR_clear_error();
    return text;
}

std::chrono::system_clock::time_point CertificatePair::NotAfter() const
{
    std::tm parts{};
    if (!certificate || ASN1_TIME_to_tm(X509_get0_notAfter(certificate.get()), &parts) != 1)
        return {};
    return std::chrono::system_clock::from_time_t(::timegm(&parts));
}

CertificatePair ReadCertificatePair(const std::string& certificateFile, const std::string& keyFile)
{
    ERR_clear_error();
    CertificatePair pair;
    std::string content;
    std::string reason;
    if (!ReadWholeFile(certificateFile, content, reason))
        throw ETlsError(Format(texts::kCannotReadCertificate, {certificateFile, reason}));
    {
        const BioPtr bio = MemoryBio(content);
        pair.certificate.reset(PEM_read_bio_X509_AUX(bio.get(), nullptr, &NoPassword, nullptr));
        if (!pair.certificate)
            throw ETlsError(Format(texts::kCannotReadCertificate,
                                   {certificateFile, content.find(kCertificateMark) == std::string::npos
                                                         ? std::string(texts::kNoCertificateInFile)
                                                         : OpenSslReason(texts::kUnknownReason)}));
        while (X509Ptr next{PEM_read_bio_X509(bio.get(), nullptr, &NoPassword, nullptr)})
            pair.chain.push_back(std::move(next));
        ERR_clear_error();  // the end of the file reads as an error
    }
    if (!ReadWholeFile(keyFile, content, reason))
        throw ETlsError(Format(texts::kCannotReadKey, {keyFile, reason}));
    {
        const BioPtr bio = MemoryBio(content);
        pair.key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, &NoPassword, nullptr));
        if (!pair.key)
            throw ETlsError(Format(texts::kCannotReadKey, {keyFile, content.find(kKeyMark) == std::string::npos
                                                                        ? std::string(texts::kNoKeyInFile)
                                                                        : OpenSslReason(texts::kUnknownReason)}));
    }
    if (X509_check_private_key(pair.certificate.get(), pair.key.get()) != 1)
        throw ETlsError(
            Format(texts::kKeyDoesNotMatch, {keyFile, certificateFile, OpenSslReason(texts::kUnknownReason)}));
    return pair;
}

std::string CertificatePem(const CertificatePair& pair)
{
    const BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), pair.certificate.get());
    for (const X509Ptr& link : pair.chain)
        PEM_write_bio_X509(bio.get(), link.get());
    return BioText(bio.get());
}

std::string PrivateKeyPem(const CertificatePair& pair)
{
    const BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), pair.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return BioText(bio.get());
}

std::string CertificateDate(std::chrono::system_clock::time_point moment)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

}  // namespace lumarind
