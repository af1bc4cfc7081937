#include "app/WindowModule.h"

#include <dlfcn.h>

#include <iostream>
#include <string>

#include "app/ProgramPaths.h"

namespace lumarind {

namespace {

constexpr const char* kModuleName = "liblumarind-window.so";
constexpr const char* kEntryName = "lumarind_run_windowed";
constexpr const char* kInstalledFolder = "/../lib/lumarind/";

}  // namespace

int RunWindowModule(int argc, char** argv)
{
    const std::string folder = ProgramFolder();
    std::string failures;
    for (const std::string& path : {folder + "/" + kModuleName, folder + kInstalledFolder + kModuleName}) {
        // The module stays loaded until the process ends.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            failures += std::string("\n  ") + ::dlerror();
            continue;
        }
        using Entry = int (*)(int, char**);
        if (auto entry = reinterpret_cast<Entry>(::dlsym(module, kEntryName)))
            return entry(argc, argv);
        failures += "\n  " + path + ": no " + kEntryName;
    }
    std::cerr << "lumarind: the window cannot be shown (run with --headless to serve without it):" << failures
              << '\n';
    return 1;
}

}  // namespace lumarind
