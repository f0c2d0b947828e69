#include "export/fax_pages.h"
#include "export/page_progress.h"
#include "engine/run_coding.h"

#include <algorithm>
#include <cstring>

namespace kfx::exporting {

namespace {

// The rows of the page being decoded, packed one after another.
struct Collect {
    std::vector<std::uint8_t> bits;
    unsigned rowBytes = 0; // as wide as the page, or its widest line
    unsigned rows = 0;
};

// The collection of the page being decoded on this thread. UserData stays the
// caller's: its status callback finds its context there.
thread_local Collect* tCollect = nullptr;

std::int32_t collectLine(TUnpackFax& r, std::uint16_t flags, const std::uint8_t* data, unsigned len, unsigned)
{
    if (flags != 0)
        return 0;
    Collect* c = tCollect;
    if (c->rowBytes == 0)
        c->rowBytes = (r.PageHeader.PageFlags & pfWide) ? kWideLineBytes : kNormalLineBytes;
    if (len > c->rowBytes) {
        // A line wider than the page's: every row widens to it.
        std::vector<std::uint8_t> wider(std::size_t{c->rows} * len, 0);
        for (unsigned y = 0; y < c->rows; ++y)
            std::memcpy(wider.data() + std::size_t{y} * len, c->bits.data() + std::size_t{y} * c->rowBytes,
                        c->rowBytes);
        c->bits.swap(wider);
        c->rowBytes = len;
    }
    const std::size_t at = c->bits.size();
    c->bits.resize(at + c->rowBytes); // zeros: white, and a blank line of compression has no bytes
    if (len > 0)
        std::memcpy(c->bits.data() + at, data, len);
    ++c->rows;
    return 0;
}

} // namespace

int forEachPage(TUnpackFax& r, const char* fileName,
                const std::function<int(const RasterPage&, unsigned, unsigned)>& onPage)
{
    TFaxHeaderRec header{};
    if (const int e = upGetFaxHeader(&r, fileName, header))
        return e;
    if (header.PageCount == 0)
        return ecNoPages;
    // The page index of the totals pass spares walking the chain per page.
    if (const int e = upTotalsPass(r, fileName))
        return e;
    // Lines as stored: the page records its resolution.
    const std::uint32_t savedFlags = r.Flags;
    const auto savedLine = r.OutputLine;
    Collect* const savedCollect = tCollect;
    const std::uint32_t hm = r.HorizMult, hd = r.HorizDiv, vm = r.VertMult, vd = r.VertDiv;
    upOptionsOff(r, ufDoubleHeight | ufHalfWidth);
    upSetScaling(r, 1, 1, 1, 1);
    Collect collect;
    RasterPage raster;
    r.OutputLine = collectLine;
    tCollect = &collect;
    int result = 0;
    for (unsigned page = 1; page <= header.PageCount && result == 0; ++page) {
        collect.bits.swap(raster.bits); // the last page's memory serves again
        collect.bits.clear();
        collect.rowBytes = 0;
        collect.rows = 0;
        r.CurPage = page;
        result = upUnpackPage(r, fileName, page);
        if (result != 0)
            break;
        const TPageHeaderRec ph = r.PageHeader; // the page just decoded
        const unsigned pageBytes = (ph.PageFlags & pfWide) ? kWideLineBytes : kNormalLineBytes;
        if (collect.rows == 0) {
            // A page without lines is one blank line of the page's width: an
            // image of no rows is one no reader takes.
            collect.rowBytes = pageBytes;
            collect.rows = 1;
            collect.bits.assign(pageBytes, 0);
        }
        raster.width = collect.rowBytes * 8;
        raster.height = collect.rows;
        raster.highResolution = (ph.PageFlags & pfHighResolution) != 0;
        raster.bits.swap(collect.bits);
        result = onPage(raster, page, header.PageCount);
        if (result == 0)
            pageDone(page, page, header.PageCount);
    }
    r.Flags = savedFlags;
    r.OutputLine = savedLine;
    tCollect = savedCollect;
    upSetScaling(r, hm, hd, vm, vd);
    return result;
}

std::vector<std::uint8_t> codePageMsbFirst(const RasterPage& page, bool withEols)
{
    return codeModifiedHuffman({page.bits.data(), page.width, page.height, page.rowBytes()}, withEols);
}

std::vector<std::uint8_t> codePageGroup4(const RasterPage& page)
{
    return codeGroup4({page.bits.data(), page.width, page.height, page.rowBytes()});
}

} // namespace kfx::exporting
