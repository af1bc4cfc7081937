// lumarind --headless with https=1: its own certificate beside the settings,
// curl trusting that certificate gets the album, plain HTTP on the same port
// is sent to https://, and certificate files that cannot serve stop the start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "ChildProcess.h"
#include "HeadlessFixture.h"
#include "TempDir.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::ReadFile;
using test::WriteFile;
namespace fs = std::filesystem;

constexpr std::string_view kHttpsOn = "[internet]\nhttps=1\n";

class Https : public test::HeadlessFixture {
protected:
    // The fixture's program directory holds the settings, certificate and key, while the album is
    // a folder of its own.
    Https() { WriteFile(album / "Sunset.jpg", ReadFile(fs::path(LUMARIND_SOURCE_DIR) / "samples/album/Sunset.jpg")); }

    // The settings file is written before the start. The returned port is 0 when the server did
    // not come up, which the callers assert against.
    int start(std::string_view settingsText, const std::vector<std::string>& options = {})
    {
        WriteFile(settings, settingsText);
        return lumarind.Start(program, album, environment(), options);
    }

    // curl's exit status and what it printed (-i: the header, then the body).
    std::pair<int, std::string> curl(std::vector<std::string> arguments)
    {
        // -sS hides progress but keeps errors, and -i puts the response header before the body.
        // --max-time 20 ends a transfer before the 30 s wait below runs out.
        arguments.insert(arguments.begin(), {"-sS", "-i", "--max-time", "20"});
        ChildProcess client("/usr/bin/curl", arguments);
        const auto exit = client.waitForExit(30s);
        // -1 stands for a curl that was still running when the wait ended.
        return {exit.value_or(-1), client.output()};
    }

    fs::path album = dir / "album";
    fs::path certificate = programDir / "lumarind-certificate.pem";
    fs::path key = programDir / "lumarind-key.pem";
    test::ServingProgram lumarind;
};

TEST_F(Https, CurlTrustingTheProgramsOwnCertificateGetsTheAlbumAndPlainHttpIsRedirected)
{
    // --qr adds the code for a phone to the log, which the next lines wait for.
    const int port = start(kHttpsOn, {"--qr"});
    ASSERT_NE(port, 0);
    const std::string portText = std::to_string(port);
    ASSERT_TRUE(lumarind.Logged("HTTPS is on at https://"));
    ASSERT_TRUE(lumarind.Logged("or scan this code with a phone:"));
    const std::string output = lumarind->output();
    EXPECT_TRUE(std::regex_search(output, std::regex(R"(\nOpen https://[0-9.]+:\d+/\.lumarind/ or scan)"))) << output;
    EXPECT_TRUE(std::regex_search(output, std::regex("Made a new certificate for HTTPS: " + certificate.string() +
                                                     ", valid until \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d UTC\\.")))
        << output;
    EXPECT_TRUE(std::regex_search(output, std::regex(":" + portText + "/ with the certificate " +
                                                     certificate.string() + ", valid until ")))
        << output;
    struct stat status {};
    ASSERT_EQ(::stat(key.c_str(), &status), 0);
    // Masking with 07777 drops the file-type bits, so only permissions are compared; 0600 means
    // the owner alone can read and write the key.
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // --cacert makes curl trust the certificate the program made itself, so the request succeeds
    // without any other certificate authority.
    const auto [exit, answer] = curl({"--cacert", certificate.string(), "https://127.0.0.1:" + portText + "/"});
    ASSERT_EQ(exit, 0) << answer;
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    // The body must be exactly the index.html the program published into the album.
    EXPECT_TRUE(answer.ends_with("\r\n\r\n" + ReadFile(album / "index.html"))) << answer;

    // A plain HTTP request to the HTTPS port gets a 301, and the path and query string are carried
    // over unchanged into the Location.
    const auto [plainExit, redirect] = curl({"http://127.0.0.1:" + portText + "/Sunset.jpg?x=1"});
    EXPECT_EQ(plainExit, 0) << redirect;
    EXPECT_TRUE(redirect.starts_with("HTTP/1.1 301 Moved Permanently\r\n")) << redirect;
    EXPECT_NE(redirect.find("\r\nLocation: https://127.0.0.1:" + portText + "/Sunset.jpg?x=1\r\n"), std::string::npos)
        << redirect;

    // Without trusting it, curl refuses the certificate: it is the server's own.
    const auto [untrustedExit, refusal] = curl({"https://127.0.0.1:" + portText + "/"});
    EXPECT_EQ(untrustedExit, 60) << refusal;  // "Peer certificate cannot be authenticated"
}

TEST_F(Https, TheCertificateIsReusedAtTheNextStartAndTheSettingStays)
{
    ASSERT_NE(start(kHttpsOn), 0);
    ASSERT_TRUE(lumarind.Logged("HTTPS is on at "));
    const std::string first = ReadFile(certificate);
    lumarind.Stop();
    EXPECT_NE(ReadFile(settings).find("https=1"), std::string::npos);

    // The settings are not rewritten here, so HTTPS is on only because the stop saved https=1.
    ASSERT_NE(lumarind.Start(program, album, environment()), 0);
    ASSERT_TRUE(lumarind.Logged("HTTPS is on at "));
    EXPECT_EQ(lumarind->output().find("Made a new certificate"), std::string::npos) << lumarind->output();
    EXPECT_EQ(ReadFile(certificate), first);
}

TEST_F(Https, CertificateFilesThatCannotServeStopTheStartWithTheirReason)
{
    const fs::path other = dir / "other";
    fs::create_directory(other);
    // Two pairs of the program's own making, one in a folder of its own.
    ASSERT_NE(start(kHttpsOn), 0);
    ASSERT_TRUE(lumarind.Logged("HTTPS is on at "));
    lumarind.Stop();
    // Moving the first pair away makes the next start make a second pair. The second certificate
    // and the first key then do not belong together.
    fs::rename(certificate, other / "certificate.pem");
    fs::rename(key, other / "key.pem");
    ASSERT_NE(start(kHttpsOn), 0);
    ASSERT_TRUE(lumarind.Logged("HTTPS is on at "));
    lumarind.Stop();

    const std::string missing = (dir / "missing.pem").string();
    struct Case {
        std::string certificate;
        std::string key;
        std::string message;
    };
    // The first case has a certificate file that does not exist. The second has a certificate and
    // a key that are both readable but come from different pairs.
    const Case cases[] = {
        {missing, key.string(), "The HTTPS certificate " + missing + " cannot be read: No such file or directory"},
        {certificate.string(), (other / "key.pem").string(),
         "The HTTPS key " + (other / "key.pem").string() + " does not belong to the certificate " +
             certificate.string() + ": key values mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        WriteFile(settings, std::string(kHttpsOn) + "certificate=" + c.certificate + "\nkey=" + c.key + "\n");
        ChildProcess refused(program.string(), {"--headless", "--root", album.string(), "--port", "0"},
                             environment());
        // Exit status 1 marks a start that failed, as opposed to a bad command line.
        EXPECT_EQ(refused.waitForExit(20s), 1);
        const std::string output = refused.output();
        // In the log, and as the reason on standard error.
        EXPECT_NE(output.find(c.message + "\n"), std::string::npos) << output;
        // The standard error form adds the "lumarind: " prefix and a closing period to the same
        // message.
        EXPECT_NE(output.find("lumarind: " + c.message + ".\n"), std::string::npos) << output;
        EXPECT_EQ(output.find("Listening for HTTP connections"), std::string::npos) << output;
    }

    // The pair that belongs together serves.
    WriteFile(settings, std::string(kHttpsOn) + "certificate=" + (other / "certificate.pem").string() +
                            "\nkey=" + (other / "key.pem").string() + "\n");
    // The first pair, in its own folder, is named explicitly and must start.
    ASSERT_NE(lumarind.Start(program, album, environment()), 0);
    EXPECT_TRUE(lumarind.Logged("with the certificate " + (other / "certificate.pem").string()));
}

}  // namespace
}  // namespace lumarind
