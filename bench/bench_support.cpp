/*
 * Builds the sample faxes the benchmarks read. Each file is written once, into a temporary folder
 * for the process, on its first request, and is then returned by path from a function-local
 * static. The folder is made by mkdtemp when folder() is first used and is removed with its
 * contents when static objects are destroyed at exit. Most faxes are written by writeApfFile from
 * rasters; the 1000-page one is put together record by record.
 */
#include "bench/bench_support.h"

#include "engine/fax_records.h"
#include "engine/mh_encoder.h"
#include "samples/sample_pages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <vector>

namespace kfx::bench {

namespace {

// The run's folder, removed with everything in it when the program ends.
struct TempFolder {
    std::string path;
    TempFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kfxbench.XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so the string's own buffer is passed; a failure
        // throws with errno's code.
        if (::mkdtemp(tmpl.data()) == nullptr)
            throw std::filesystem::filesystem_error("cannot make a temporary folder", tmpl,
                                                    std::error_code(errno, std::generic_category()));
        path = tmpl;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // The error code overload keeps the destructor from throwing during program exit.
        std::filesystem::remove_all(path, ignored);
    }
};

const std::string& folder()
{
    static const TempFolder dir;
    return dir.path;
}

std::string make(const std::string& name, const std::vector<RasterPage>& pages)
{
    const std::string path = folder() + "/" + name;
    kfx::writeApfFile(path.c_str(), pages);
    return path;
}

std::vector<RasterPage> textPages(unsigned count)
{
    std::vector<RasterPage> pages;
    for (unsigned i = 0; i < count; ++i)
        pages.push_back(kfx::samples::samplePage(i, count));
    return pages;
}

} // namespace

std::string outputPath(const std::string& name)
{
    return folder() + "/" + name;
}

const std::string& textFax45()
{
    static const std::string path = make("text45.apf", textPages(45));
    return path;
}

const std::string& textFax12()
{
    static const std::string path = make("text12.apf", textPages(12));
    return path;
}

const std::string& halftoneFax10()
{
    static const std::string path = [] {
        RasterPage page(1728, 2200);
        for (unsigned y = 0; y < page.height; ++y)
            for (unsigned x = (y / 2) % 4; x < page.width; x += 4)
                page.fillRect(x, y, 2, 1);
        return make("halftone10.apf", std::vector<RasterPage>(10, page));
    }();
    return path;
}

const std::string& blankFax45()
{
    static const std::string path = make("blank45.apf", std::vector<RasterPage>(45, RasterPage(1728, 2200)));
    return path;
}

const std::string& textFax1000()
{
    // Coded once and written page record after page record: the pages of a
    // long fax need not all be held as rasters.
    static const std::string path = [] {
        constexpr unsigned kPages = 1000, kDistinct = 10;
        std::vector<std::vector<std::uint8_t>> coded;
        for (unsigned i = 0; i < kDistinct; ++i)
            coded.push_back(kfx::encodePageData(kfx::samples::samplePage(i, kDistinct), kfx::PageLayout::Chunked));
        TFaxHeaderRec header{};
        header.Signature = DefAPFSig;
        header.PageCount = kPages;
        // The first page record comes straight after the file header.
        header.FirstPageOffset = sizeof header;
        const std::string name = folder() + "/text1000.apf";
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        for (unsigned i = 0; i < kPages; ++i) {
            // Pages cycle through the ten coded pages: page 23 uses coded[3].
            const std::vector<std::uint8_t>& data = coded[i % kDistinct];
            TPageHeaderRec page{};
            page.DataLength = static_cast<std::int32_t>(data.size());
            // The chunked flag matches PageLayout::Chunked, the layout the data was coded in.
            page.PageFlags = pfHighResolution | pfChunked;
            out.write(reinterpret_cast<const char*>(&page), sizeof page);
            out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        }
        return name;
    }();
    return path;
}

} // namespace kfx::bench
