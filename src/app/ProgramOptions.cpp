#include "app/ProgramOptions.h"

#include <filesystem>

#include "app/AppTexts.h"
#include "app/PortField.h"
#include "base/TextUtil.h"

namespace lumarind {

const char* const kUsageText =
    "usage: lumarind [--headless [--qr]] [--root DIR] [--port N]\n"
    "  --headless   run without a window: publish the album and serve it,\n"
    "               printing the log to standard output, until SIGINT, SIGTERM or SIGHUP;\n"
    "               once serving, the address for phones and its QR code are printed\n"
    "               when standard output is a terminal\n"
    "  --qr         print the address and its QR code whatever standard output is\n"
    "  --root DIR   use DIR as the album's root folder (without one in the settings:\n"
    "               the program's folder while writable, else your pictures folder)\n"
    "  --port N     use TCP port N (without one in the settings: 8080)\n";

namespace {

std::string absoluteFolder(const std::string& text)
{
    std::error_code error;
    const auto path = std::filesystem::absolute(text, error).lexically_normal();
    if (error || !std::filesystem::is_directory(path, error))
        throw EUsageError("no folder at " + text);
    std::string folder = path.string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The port as given, once the field's rules find a port in it.
std::string checkedPort(const std::string& text)
{
    const std::string typed = PortSettingOf(text);
    if (!PortNumber(typed))
        throw EUsageError(Format(app_texts::kPortOutOfRange, {typed, kHighestPort}));
    return text;
}

}  // namespace

ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments)
{
    ProgramOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const auto takeValue = [&]() -> std::string {
            if (value)
                return *value;
            if (i + 1 == arguments.size())
                throw EUsageError(name + " needs a value");
            return arguments[++i];
        };
        if (name == "--headless" && !value)
            options.headless = true;
        else if (name == "--qr" && !value)
            options.qr = true;
        else if ((name == "--help" || name == "-h") && !value)
            options.help = true;
        else if (name == "--root")
            options.root = absoluteFolder(takeValue());
        else if (name == "--port")
            options.port = checkedPort(takeValue());
        else
            throw EUsageError("unknown option " + arguments[i]);
    }
    // The window shows the code itself, from its address bar.
    if (options.qr && !options.headless)
        throw EUsageError("--qr goes with --headless");
    return options;
}

}  // namespace lumarind
