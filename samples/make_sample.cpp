// Draws the sample fax: fine-resolution pages of text lines, rules, boxes
// and filled areas, coded by our own encoder.
//   kestrixfax-make-sample [--] OUT.apf [PAGES]     (2 pages unless told)
#include "engine/mh_encoder.h"
#include "samples/sample_pages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "Usage: kestrixfax-make-sample [--] OUT.apf [PAGES]\n";

} // namespace

int main(int argc, char** argv)
{
    // Arguments are split into options and operands by hand. After "--" everything is an operand,
    // so an output name that starts with "-" can still be given.
    std::vector<std::string> args;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        if (!optionsEnd && std::strcmp(argv[i], "--") == 0) {
            optionsEnd = true;
        } else if (!optionsEnd && (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)) {
            std::printf("%s"
                        "Draws the sample fax: fine pages of text, rules, boxes and filled areas,\n"
                        "written as OUT.apf (2 pages unless PAGES, 1 to 1000, says otherwise).\n",
                        kUsage);
            return 0;
        } else if (!optionsEnd && argv[i][0] == '-' && argv[i][1] != '\0') {
            // Reached for any other argument starting with "-" except "-" alone, which counts as
            // an operand.
            std::fprintf(stderr, "kestrixfax-make-sample: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        } else {
            args.emplace_back(argv[i]);
        }
    }
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    char* end = nullptr;
    // Without PAGES the count is 2.
    const long count = args.size() == 2 ? std::strtol(args[1].c_str(), &end, 10) : 2;
    // strtol must use the whole string: for "" end stays at the start, and for "3x" it stops short
    // of the terminator. Either way end is cleared to mark the count as bad.
    if (args.size() == 2 && (end == args[1].c_str() || *end != '\0'))
        end = nullptr;
    // For example, "0", "1001" and "-5" all parse, but they fail the range check.
    if ((args.size() == 2 && end == nullptr) || count < 1 || count > 1000) {
        std::fprintf(stderr, "kestrixfax-make-sample: PAGES must be 1 to 1000\n");
        return 2;
    }
    std::vector<kfx::RasterPage> pages;
    // Each page is drawn knowing both its own index and the total page count.
    for (int i = 0; i < count; ++i)
        pages.push_back(kfx::samples::samplePage(static_cast<unsigned>(i), static_cast<unsigned>(count)));
    kfx::ApfOptions options;
    options.stationId = "KESTRIXFAX SAMPLE";
    options.dateTime = kfx::dosDateTime(2026, 12, 15, 12, 0, 0);
    const int e = kfx::writeApfFile(args[0].c_str(), pages, options);
    // A nonzero result from writeApfFile is reported with its number and exits with 1, distinct
    // from the usage errors' 2.
    if (e != 0) {
        std::fprintf(stderr, "kestrixfax-make-sample: cannot write %s (error %d)\n", args[0].c_str(), e);
        return 1;
    }
    return 0;
}
