// Lumarind's side of bench/preview_bench.sh: makes the preview and the
// thumbnail of every picture given, through the background maker on all
// cores, into a fresh cache folder, and prints how long it took.
//
//   preview_bench <cache folder> <picture>...
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "previews/BackgroundPreviewMaker.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: preview_bench <cache folder> <picture>...\n");
        return 2;
    }
    const std::vector<std::string> pictures(argv + 2, argv + argc);
    lumarind::PreviewCache cache(argv[1]);
    lumarind::BackgroundPreviewMaker::Options options;
    // Full speed: on a shared machine the lowered priority would measure
    // the neighbours' load, not the pipeline.
    options.lowPriority = false;
    options.onLog = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };

    const auto start = std::chrono::steady_clock::now();
    lumarind::PreviewProgress progress;
    {
        lumarind::BackgroundPreviewMaker maker(cache, options);
        maker.SetPictures(pictures);
        maker.WaitUntilIdle();
        progress = maker.Progress();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("pictures %zu failed %zu seconds %.3f\n", progress.done, progress.failed, seconds);
    return progress.done == pictures.size() && progress.failed == 0 ? 0 : 1;
}
