#include "app/PortScripts.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "album/AlbumFiles.h"
#include "album/FileIO.h"
#include "app/AppTexts.h"
#include "app/IniFile.h"
#include "app/StopSignals.h"
#include "assets/Assets.h"
#include "base/ELmException.h"

extern char** environ;

namespace lumarind {

namespace texts = app_texts;

namespace {

constexpr std::string_view kServicePack1 = "5,1,Service Pack 1";
constexpr std::string_view kServicePack2 = "5,1,Service Pack 2";
constexpr std::size_t kRemovePortLine = 6;
constexpr std::size_t kOpenPortLine = 26;
constexpr std::size_t kPortMappingLine = 53;
constexpr std::size_t kJsLines = 109;
constexpr std::size_t kVbsLines = 44;
constexpr std::size_t kRemoveLines = 52;
// How long program end waits for a started "remove.vbs" before deleting it.
constexpr auto kScriptWait = std::chrono::seconds(5);

}  // namespace

PortScripts::PortScripts(std::string programFolder, std::string settingsFile, VersionKeySource versionKey,
                         ScriptOpener opener)
    : programFolder_(std::move(programFolder)), settingsFile_(std::move(settingsFile)),
      versionKey_(std::move(versionKey)), opener_(std::move(opener)),
      js_(AssetLines("addp", "js", kJsLines)), vbs_(AssetLines("addp", "vbs", kVbsLines)),
      remove_(AssetLines("remove", "vbs", kRemoveLines))
{
}

std::string PortScripts::write(std::vector<std::string>& lines, std::string_view name)
{
    const std::string path = TargetFile(programFolder_, name);
    WriteTextLines(path, lines);
    return path;
}

void PortScripts::UpdatePortScripts(const std::string& port)
{
    DeleteFinishedScripts(false);
    IniFile settings(settingsFile_);
    const std::string versionKey = versionKey_();
    const std::string old = settings.ReadString(texts::kPortSection, texts::kOldPortKey, "0");
    if (versionKey == kServicePack2) {
        if (old != port) {
            settings.WriteString(texts::kPortSection, texts::kOldPortKey, port);
            settings.UpdateFile();
            remove_[kRemovePortLine] = "arrRemovePorts(0,0) =" + old;
            const std::string script = write(remove_, texts::kRemovePortScript);
            pendingDeletions_.emplace_back(script, opener_(script));
            DeleteFinishedScripts(false);
        }
        vbs_[kOpenPortLine] = "port.Port = " + port;
        opener_(write(vbs_, texts::kOpenPortScript));
    } else if (versionKey == kServicePack1 && old != port) {
        settings.WriteString(texts::kPortSection, texts::kOldPortKey, port);
        settings.UpdateFile();
        js_[kPortMappingLine] = "AddAsymmetricPortMapping (objShareConf,NAT_PROTOCOL_TCP," + port + "," + port +
                                ");DeletePortMapping (objShareConf,NAT_PROTOCOL_TCP," + old + "," + old + ");";
        opener_(write(js_, texts::kPortMappingScript));
    }
}

void PortScripts::DeleteFinishedScripts(bool wait)
{
    const auto deadline = std::chrono::steady_clock::now() + kScriptWait;
    for (auto it = pendingDeletions_.begin(); it != pendingDeletions_.end();) {
        bool finished = it->second();
        while (!finished && wait && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = it->second();
        }
        if (finished || wait) {
            ::unlink(it->first.c_str());
            it = pendingDeletions_.erase(it);
        } else {
            ++it;
        }
    }
}

std::string PortScripts::SystemVersionKey()
{
    // The kernel's major and minor version, and no service pack.
    utsname names{};
    int major = 0;
    int minor = 0;
    if (::uname(&names) == 0)
        std::sscanf(names.release, "%d.%d", &major, &minor);
    return std::to_string(major) + "," + std::to_string(minor) + ",";
}

std::function<bool()> PortScripts::OpenWithDesktop(const std::string& path)
{
    char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(path.c_str()), nullptr};
    pid_t opener = 0;
    const SpawnSignalDefaults signalDefaults;
    if (posix_spawnp(&opener, "xdg-open", nullptr, signalDefaults.get(), argv, environ) != 0)
        return [] { return true; };
    // Done once the opener has ended (and is reaped here).
    return [opener, done = false]() mutable {
        int status = 0;
        done = done || ::waitpid(opener, &status, WNOHANG) != 0;
        return done;
    };
}

}  // namespace lumarind
