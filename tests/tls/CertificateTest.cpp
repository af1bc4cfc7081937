#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "tls/CertificatePair.h"
#include "tls/ETlsError.h"
#include "tls/SelfSignedCertificate.h"
#include "tls/TlsConstants.h"
#include "tls/TlsContext.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Clock = std::chrono::system_clock;

const MachineIdentity kMachine{"photos", {"photos", "photos.local", "localhost"}, {"127.0.0.1", "::1", "192.168.1.20"}};

// The subjectAltNames of a certificate as text: "DNS:photos", "IP:127.0.0.1".
std::vector<std::string> AltNamesOf(X509& certificate)
{
    std::vector<std::string> names;
    auto* general = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(&certificate, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; general != nullptr && i < sk_GENERAL_NAME_num(general); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(general, i);
        if (name->type == GEN_DNS) {
            names.push_back("DNS:" + std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                                                 static_cast<std::size_t>(ASN1_STRING_length(name->d.dNSName))));
        } else if (name->type == GEN_IPADD) {
            const int length = ASN1_STRING_length(name->d.iPAddress);
            char text[INET6_ADDRSTRLEN] = {};
            ::inet_ntop(length == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(name->d.iPAddress), text, sizeof text);
            names.push_back("IP:" + std::string(text));
        }
    }
    GENERAL_NAMES_free(general);
    return names;
}

mode_t ModeOf(const std::string& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(SelfSignedCertificate, IsAnEcdsaP256CertificateSignedWithSha256ForTheMachinesNamesAndAddresses)
{
    const auto now = Clock::now();
    MachineIdentity machine = kMachine;
    machine.dnsNames.push_back("bad name");      // no DNS name: left out
    machine.dnsNames.push_back("PHOTOS");        // the same name again
    machine.ipAddresses.push_back("not an address");
    const CertificatePair pair = MakeSelfSignedCertificate(machine, now);
    X509& certificate = *pair.certificate;

    EXPECT_EQ(EVP_PKEY_get_base_id(pair.key.get()), EVP_PKEY_EC);
    char curve[64] = {};
    EVP_PKEY_get_group_name(pair.key.get(), curve, sizeof curve, nullptr);
    EXPECT_STREQ(curve, "prime256v1");
    EXPECT_EQ(X509_get_signature_nid(&certificate), NID_ecdsa_with_SHA256);
    EXPECT_EQ(X509_verify(&certificate, pair.key.get()), 1) << "signed by its own key";
    EXPECT_EQ(X509_check_issued(&certificate, &certificate), X509_V_OK);
    EXPECT_EQ(AltNamesOf(certificate),
              (std::vector<std::string>{"DNS:photos", "DNS:photos.local", "DNS:localhost", "IP:127.0.0.1", "IP:::1",
                                        "IP:192.168.1.20"}));
    EXPECT_EQ(X509_check_purpose(&certificate, X509_PURPOSE_SSL_SERVER, 0), 1);
    // Valid a little before now, and for the whole lifetime after it.
    EXPECT_LE(pair.NotAfter() - (now + kCertificateLifetime), 1s);
    EXPECT_GE(pair.NotAfter() - (now + kCertificateLifetime), -1s);
    time_t before = Clock::to_time_t(now - 1min);
    EXPECT_LT(X509_cmp_time(X509_get0_notBefore(&certificate), &before), 0);
}

TEST(SelfSignedCertificate, IsMadeOnceReusedAndMadeAnewNearItsEnd)
{
    TempDir folder;
    const auto start = Clock::now();
    const mode_t previousMask = ::umask(0);  // the key's mode must not depend on the umask
    const KeptCertificate first = EnsureSelfSignedCertificate(folder.str(), kMachine, start);
    ::umask(previousMask);
    EXPECT_TRUE(first.made);
    EXPECT_EQ(first.certificateFile, (folder / std::string(kCertificateFileName)).string());
    EXPECT_EQ(first.keyFile, (folder / std::string(kKeyFileName)).string());
    EXPECT_EQ(ModeOf(first.keyFile), 0600u);
    EXPECT_EQ(ModeOf(first.certificateFile), 0644u);
    const std::string certificate = ReadFile(first.certificateFile);
    const std::string key = ReadFile(first.keyFile);
    EXPECT_TRUE(certificate.starts_with("-----BEGIN CERTIFICATE-----")) << certificate;
    EXPECT_TRUE(key.starts_with("-----BEGIN PRIVATE KEY-----"));
    // Nothing but the two files: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);

    // Reused while more than the renewal margin is left ...
    const auto lateButValid = start + kCertificateLifetime - kCertificateRenewal - 24h;
    const KeptCertificate again = EnsureSelfSignedCertificate(folder.str(), kMachine, lateButValid);
    EXPECT_FALSE(again.made);
    EXPECT_EQ(again.notAfter, first.notAfter);
    EXPECT_EQ(ReadFile(first.certificateFile), certificate);
    EXPECT_EQ(ReadFile(first.keyFile), key);

    // ... and made anew, key and all, once it is near its end.
    const auto nearTheEnd = start + kCertificateLifetime - kCertificateRenewal + 24h;
    const KeptCertificate renewed = EnsureSelfSignedCertificate(folder.str(), kMachine, nearTheEnd);
    EXPECT_TRUE(renewed.made);
    EXPECT_GT(renewed.notAfter, first.notAfter);
    EXPECT_NE(ReadFile(first.certificateFile), certificate);
    EXPECT_NE(ReadFile(first.keyFile), key);
    EXPECT_EQ(ModeOf(first.keyFile), 0600u);
    EXPECT_NO_THROW(ReadCertificatePair(renewed.certificateFile, renewed.keyFile));
}

TEST(SelfSignedCertificate, DamagedOrMismatchedFilesAreMadeAnew)
{
    TempDir folder;
    const auto now = Clock::now();
    const KeptCertificate first = EnsureSelfSignedCertificate(folder.str(), kMachine, now);
    const std::string firstKey = ReadFile(first.keyFile);

    WriteFile(first.keyFile, "not a key");
    EXPECT_TRUE(EnsureSelfSignedCertificate(folder.str(), kMachine, now).made);

    // The first key beside the second certificate: they do not belong together.
    WriteFile(first.keyFile, firstKey);
    const KeptCertificate mended = EnsureSelfSignedCertificate(folder.str(), kMachine, now);
    EXPECT_TRUE(mended.made);
    EXPECT_NO_THROW(ReadCertificatePair(mended.certificateFile, mended.keyFile));
}

TEST(SelfSignedCertificate, AFolderThatCannotTakeItIsNamedWithTheReason)
{
    TempDir folder;
    const std::string missing = (folder / "missing").string();
    try {
        EnsureSelfSignedCertificate(missing, kMachine, Clock::now());
        FAIL() << "no exception";
    } catch (const ETlsError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "No certificate for HTTPS can be made in " + missing + ": No such file or directory");
    }
}

TEST(CertificatePair, FilesThatCannotServeAreRefusedWithTheirReason)
{
    TempDir folder;
    const auto now = Clock::now();
    const KeptCertificate mine = EnsureSelfSignedCertificate((folder / "").string(), kMachine, now);
    std::filesystem::create_directory(folder / "other");
    const KeptCertificate other = EnsureSelfSignedCertificate((folder / "other").string(), kMachine, now);
    const std::string missing = (folder / "missing.pem").string();
    const std::string garbage = (folder / "garbage.pem").string();
    WriteFile(garbage, "-----BEGIN NOTHING-----\n");
    const std::string damaged = (folder / "damaged.pem").string();
    WriteFile(damaged, "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n");

    struct Case {
        std::string certificate;
        std::string key;
        std::string message;
    };
    const Case cases[] = {
        {missing, mine.keyFile, "The HTTPS certificate " + missing + " cannot be read: No such file or directory"},
        {folder.str(), mine.keyFile, "The HTTPS certificate " + folder.str() + " cannot be read: Is a directory"},
        {garbage, mine.keyFile, "The HTTPS certificate " + garbage + " cannot be read: no certificate (PEM) in it"},
        {damaged, mine.keyFile, "The HTTPS certificate " + damaged + " cannot be read: bad base64 decode"},
        {mine.certificateFile, missing, "The HTTPS key " + missing + " cannot be read: No such file or directory"},
        {mine.certificateFile, garbage, "The HTTPS key " + garbage + " cannot be read: no private key (PEM) in it"},
        {mine.certificateFile, mine.certificateFile,
         "The HTTPS key " + mine.certificateFile + " cannot be read: no private key (PEM) in it"},
        {mine.certificateFile, other.keyFile,
         "The HTTPS key " + other.keyFile + " does not belong to the certificate " + mine.certificateFile +
             ": key values mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            ReadCertificatePair(c.certificate, c.key);
            ADD_FAILURE() << "no exception";
        } catch (const ETlsError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    const CertificatePair pair = ReadCertificatePair(mine.certificateFile, mine.keyFile);
    EXPECT_EQ(pair.NotAfter(), mine.notAfter);
    EXPECT_NO_THROW(TlsContext{pair});
}

}  // namespace
}  // namespace lumarind
