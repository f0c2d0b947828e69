#include "bench/bench_support.h"

#include "engine/mh_encoder.h"
#include "samples/sample_pages.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace kfx::bench {

namespace {

const std::string& folder()
{
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kfxbench.XXXXXX").string();
        const char* made = ::mkdtemp(tmpl.data());
        return std::string(made ? made : "/tmp");
    }();
    return dir;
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

} // namespace kfx::bench
