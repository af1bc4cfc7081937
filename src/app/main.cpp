#include <iostream>
#include <string>
#include <vector>

#include "app/HeadlessProgram.h"
#include "app/ProgramOptions.h"
#include "app/WindowModule.h"
#include "tcp/DescriptorLimit.h"

int main(int argc, char** argv)
{
    using namespace lumarind;
    // Before any server starts: its connection cap follows the limit.
    RaiseOpenFilesLimit();
    ProgramOptions options;
    try {
        options = ParseProgramOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EUsageError& error) {
        std::cerr << "lumarind: " << error.what() << '\n' << kUsageText;
        return 2;
    }
    if (options.help) {
        std::cout << kUsageText;
        return 0;
    }
    try {
        if (!options.headless)
            return RunWindowModule(argc, argv);
        return RunHeadless(options);
    } catch (const std::exception& error) {
        std::cerr << "lumarind: " << error.what() << '\n';
        return 1;
    }
}
