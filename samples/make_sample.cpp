// Draws the sample fax: fine-resolution pages of text lines, rules, boxes
// and filled areas, coded by our own encoder.
//   kestrixfax-make-sample OUT.apf [PAGES]     (2 pages unless told)
#include "engine/mh_encoder.h"
#include "samples/sample_pages.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "Usage: kestrixfax-make-sample OUT.apf [PAGES]\n");
        return 1;
    }
    const int count = argc == 3 ? std::atoi(argv[2]) : 2;
    if (count < 1 || count > 1000) {
        std::fprintf(stderr, "kestrixfax-make-sample: PAGES must be 1 to 1000\n");
        return 1;
    }
    std::vector<kfx::RasterPage> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back(kfx::samples::samplePage(static_cast<unsigned>(i), static_cast<unsigned>(count)));
    kfx::ApfOptions options;
    options.stationId = "KESTRIXFAX SAMPLE";
    options.dateTime = kfx::dosDateTime(2026, 12, 15, 12, 0, 0);
    const int e = kfx::writeApfFile(argv[1], pages, options);
    if (e != 0) {
        std::fprintf(stderr, "kestrixfax-make-sample: cannot write %s (error %d)\n", argv[1], e);
        return 1;
    }
    return 0;
}
