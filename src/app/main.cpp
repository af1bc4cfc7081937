#include <iostream>
#include <string>
#include <vector>

#include "app/HeadlessProgram.h"
#include "app/ProgramOptions.h"

int main(int argc, char** argv)
{
    using namespace lumarind;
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
    if (!options.headless) {
        std::cerr << "lumarind: this build has no desktop window yet; run it with --headless\n"
                  << kUsageText;
        return 2;
    }
    try {
        return RunHeadless(options);
    } catch (const std::exception& error) {
        std::cerr << "lumarind: " << error.what() << '\n';
        return 1;
    }
}
