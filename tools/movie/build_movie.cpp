// Build-time movie compiler: turns a movie script (a small subset of
// ActionScript, see movies/README.md) into a compressed one-frame SWF 7 movie.
//
//   build_movie SOURCE OUTPUT.swf
#include <exception>
#include <fstream>
#include <iostream>

#include "Compiler.h"
#include "MovieSource.h"
#include "SwfWriter.h"

int main(int argc, char** argv)
{
    using namespace lumarind::movie;
    if (argc != 3) {
        std::cerr << "usage: build_movie SOURCE OUTPUT.swf\n";
        return 2;
    }
    try {
        const MovieSource source(argv[1]);
        const auto actions = Compiler().compile(source.program());
        const auto movie = SwfWriter::movie(source.settings(), actions);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
        if (!out.flush()) {
            std::cerr << "build_movie: cannot write " << argv[2] << '\n';
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << "build_movie: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
