#pragma once

namespace lumarind {

// Opens /dev/null on whichever of standard input, output and error was
// closed when the program started (`lumarind --headless >&-`). Left closed,
// the next file the program opens would take that number, and the log would
// be written into it. Call it before anything else opens a descriptor.
void KeepStandardStreamsOpen();

}  // namespace lumarind
