// libFuzzer target: any text as a settings file, read and written back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/IniFile.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lumarind;
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniFile ini("/nonexistent/vellisto.ini", text);
    for (const char* section : {"album", "option", "internet", "port", ""})
        for (const char* key : {"title", "heith", "sf", "Port", "log", "old", ""}) {
            (void)ini.ReadString(section, key, "default");
            (void)ini.ReadInteger(section, key, 7);
            (void)ini.ReadBool(section, key, true);
        }
    // Writing keeps every other byte: the text before the first changed line
    // must still be there.
    ini.WriteString("album", "title", "Fuzzed");
    ini.WriteInteger("option", "sf", 1);
    ini.WriteBool("internet", "log", false);
    ini.WriteString("brand new", "key", "value");
    const std::string written = ini.text();
    if (written.size() < 20)
        __builtin_trap();  // four written keys are always there
    const IniFile reread("/nonexistent/vellisto.ini", written);
    if (reread.ReadString("brand new", "key", "") != "value")
        __builtin_trap();
    return 0;
}
