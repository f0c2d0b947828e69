#include "export/fax_pages.h"
#include "export/page_progress.h"

#include <algorithm>
#include <cstring>

namespace kfx::exporting {

namespace {

struct Collect {
    std::vector<std::vector<std::uint8_t>> lines;
    unsigned widest = 0;
};

// The collection of the page being decoded on this thread. UserData stays the
// caller's: its status callback finds its context there.
thread_local Collect* tCollect = nullptr;

std::int32_t collectLine(TUnpackFax&, std::uint16_t flags, const std::uint8_t* data, unsigned len, unsigned)
{
    if (flags != 0)
        return 0;
    Collect* c = tCollect;
    c->lines.emplace_back(data, data + len); // a blank line of compression is empty
    c->widest = std::max(c->widest, len);
    return 0;
}

std::uint8_t reversed(std::uint8_t b)
{
    b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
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
    r.OutputLine = collectLine;
    tCollect = &collect;
    int result = 0;
    for (unsigned page = 1; page <= header.PageCount && result == 0; ++page) {
        collect = {};
        r.CurPage = page;
        result = upUnpackPage(r, fileName, page);
        if (result != 0)
            break;
        const TPageHeaderRec ph = r.PageHeader; // the page just decoded
        const unsigned pageBytes = (ph.PageFlags & pfWide) ? kWideLineBytes : kNormalLineBytes;
        const unsigned rowBytes = std::max(collect.widest, pageBytes);
        // A page without lines is one blank line of the page's width: an
        // image of no rows is one no reader takes.
        const auto rows = std::max<unsigned>(1, static_cast<unsigned>(collect.lines.size()));
        RasterPage raster(rowBytes * 8, rows, (ph.PageFlags & pfHighResolution) != 0);
        for (unsigned y = 0; y < collect.lines.size(); ++y)
            if (!collect.lines[y].empty()) // a blank line of compression has no bytes
                std::memcpy(raster.row(y), collect.lines[y].data(), collect.lines[y].size());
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
    BitWriter w;
    for (unsigned y = 0; y < page.height; ++y) {
        if (withEols)
            encodeEol(w);
        encodeRuns(w, page.row(y), page.width);
    }
    if (withEols)
        for (int i = 0; i < 6; ++i)
            encodeEol(w);
    std::vector<std::uint8_t> bytes = w.take();
    for (std::uint8_t& b : bytes)
        b = reversed(b);
    return bytes;
}

} // namespace kfx::exporting
