// The entry of liblumarind-window.so, which the program loads for its window.
#include "app/ui/WindowedProgram.h"

extern "C" __attribute__((visibility("default"))) int lumarind_run_windowed(int argc, char** argv)
{
    return lumarind::RunWindowed(argc, argv);
}
