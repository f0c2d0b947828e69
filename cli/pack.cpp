// kestrixfax pack: a fax made of PBM images, a page an image.
#include "cli/commands.h"
#include "cli/conversion.h"
#include "cli/pbm.h"
#include "engine/mh_encoder.h"
#include "errors/exceptions.h"
#include "platform/file_io.h"

#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace kfx::cli {

namespace {

// The current local time in the DOS date-and-time form that kfx::dosDateTime packs. tm counts
// years from 1900 and months from 0, hence the corrections.
std::uint32_t nowDosDateTime()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return kfx::dosDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                            tm.tm_sec);
}

} // namespace

int runPack(const CommandLine& cl)
{
    const bool normal = cl.normal;
    const bool wide = cl.wide;
    const std::vector<std::string>& files = cl.operands;
    if (files.size() < 2)
        usageError("pack takes one or more PBM images and an output fax");
    // A line is 1728 pixels for a standard page and 2048 with cl.wide. Wider images are refused
    // and narrower ones padded.
    const unsigned width = wide ? 2048 : 1728;
    // Every input is compared with the output before any page is read, so an input that is the
    // output file is refused at once.
    for (std::size_t i = 0; i + 1 < files.size(); ++i)
        if (kfx::platform::sameFile(files[i].c_str(), files.back().c_str()))
            throw Failure(sameFileText(files[i], files.back()));
    std::vector<kfx::RasterPage> pages;
    for (std::size_t i = 0; i + 1 < files.size(); ++i) {
        // "-" is standard input, which may also be one of several.
        std::ifstream file;
        if (files[i] != "-")
            file.open(files[i], std::ios::binary);
        std::istream& f = files[i] == "-" ? std::cin : file;
        if (!f)
            throw Failure(files[i] + ": cannot read the file");
        const std::string data((std::istreambuf_iterator<char>(f)), {});
        std::vector<kfx::RasterPage> images;
        std::string error;
        if (!parsePbm(data, images, error))
            throw Failure(files[i] + ": " + error);
        // A file may hold several images in sequence, and each becomes a page, in file order.
        for (const kfx::RasterPage& image : images) {
            if (image.width > width)
                throw Failure(files[i] + ": the image is " + std::to_string(image.width) +
                              " pixels wide; a fax page holds " + std::to_string(width) +
                              (wide ? "" : " (2048 with --wide)"));
            // Resolution comes from cl.normal for every page, not from the image, and the image is
            // padded to the full line width.
            kfx::RasterPage page = padToWidth(image, width);
            page.highResolution = !normal;
            pages.push_back(std::move(page));
        }
    }
    if (pages.size() > 0xFFFF)
        throw Failure("a fax holds at most 65535 pages");
    kfx::ApfOptions options;
    options.dateTime = nowDosDateTime();
    CheckException(nullptr, kfx::writeApfFile(files.back().c_str(), pages, options));
    return 0;
}

} // namespace kfx::cli
