#include "export/fax_pages.h"
#include "export/page_progress.h"
#include "engine/decode_ahead.h"
#include "engine/unpacker.h"
#include "engine/page_runs.h"
#include "engine/quarter_turn.h"
#include "engine/run_coding.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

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

// The record set to hand over lines as stored, for the time of a walk over
// the pages: no doubled lines, no squeezed ones (the formats record the
// resolution instead), each line collected into the page being decoded on
// the thread, and the fax held open from page to page (decoders ahead hold
// their own). The record's settings come back after.
class StoredLines {
public:
    explicit StoredLines(TUnpackFax& r)
        : r_(r), flags_(r.Flags), line_(r.OutputLine), hm_(r.HorizMult), hd_(r.HorizDiv), vm_(r.VertMult),
          vd_(r.VertDiv), hold_(r)
    {
        upOptionsOff(r, ufDoubleHeight | ufHalfWidth);
        upSetScaling(r, 1, 1, 1, 1);
        r.OutputLine = collectLine;
    }
    ~StoredLines()
    {
        r_.Flags = flags_;
        r_.OutputLine = line_;
        upSetScaling(r_, hm_, hd_, vm_, vd_);
    }
    StoredLines(const StoredLines&) = delete;
    StoredLines& operator=(const StoredLines&) = delete;

private:
    TUnpackFax& r_;
    std::uint32_t flags_;
    decltype(TUnpackFax::OutputLine) line_;
    std::uint32_t hm_, hd_, vm_, vd_;
    InputHold hold_;
};

// Decodes `page` with `r` (set up by StoredLines) into `raster`, whose
// memory serves again. 0 or an error code.
int decodeIntoRaster(TUnpackFax& r, const char* fileName, unsigned page, RasterPage& raster)
{
    Collect collect;
    collect.bits.swap(raster.bits);
    collect.bits.clear();
    Collect* const saved = std::exchange(tCollect, &collect);
    r.CurPage = page;
    const int result = upUnpackPage(r, fileName, page);
    tCollect = saved;
    if (result != 0) {
        raster.bits.swap(collect.bits);
        return result;
    }
    const TPageHeaderRec& ph = r.PageHeader; // the page just decoded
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
    return 0;
}

// Turns `raster` clockwise by `quarters` quarter turns. 0, or -8 when
// memory runs out.
int turnRaster(RasterPage& raster, unsigned quarters)
{
    if ((quarters & 3) == 0)
        return 0;
    unsigned width = 0, height = 0;
    turnedSize(raster.width, raster.height, static_cast<int>(quarters), width, height);
    std::vector<std::uint8_t> turned;
    try {
        turned.resize(std::size_t{(width + 7) / 8} * height);
    } catch (const std::bad_alloc&) {
        return ecOutOfMemory;
    }
    turnBits({raster.bits.data(), raster.width, raster.height, raster.rowBytes()}, static_cast<int>(quarters),
             turned.data(), (width + 7) / 8);
    raster.bits.swap(turned);
    raster.width = width;
    raster.height = height;
    return 0;
}

// The header and page index of a walk over the pages. 0 or an error code.
int prepareWalk(TUnpackFax& r, const char* fileName)
{
    if (const int e = upGetFaxHeader(&r, fileName, r.FaxHeader))
        return e;
    if (r.FaxHeader.PageCount == 0)
        return ecNoPages;
    // The page index of the totals pass spares walking the chain per page.
    return upTotalsPass(r, fileName);
}

} // namespace

int decodeStoredPage(TUnpackFax& r, const char* fileName, unsigned page, RasterPage& out)
{
    const StoredLines stored(r);
    return decodeIntoRaster(r, fileName, page, out);
}

int forEachPage(TUnpackFax& r, const char* fileName,
                const std::function<int(const RasterPage&, unsigned, unsigned)>& onPage)
{
    if (const int e = prepareWalk(r, fileName))
        return e;
    const unsigned count = r.FaxHeader.PageCount;
    const StoredLines stored(r);
    RasterPage raster;
    for (unsigned page = 1; page <= count; ++page) {
        if (const int e = decodeIntoRaster(r, fileName, page, raster))
            return e;
        if (const int e = onPage(raster, page, count))
            return e;
        pageDone(page, page, count);
    }
    return 0;
}

namespace {

// Page data from which a fax's pages are coded on decoders of their own when
// the processors are a ceiling (ThreadsIfLong): about 60 pages of dense
// text, some 35 ms of work on one processor. Below it, starting decoders
// costs more processor time than the few milliseconds of waiting they save.
constexpr std::int64_t kLongFaxBytes = std::int64_t{4} << 20;


// How a walk decodes its pages: into pixel rows, or into runs (rows of
// changing elements, no pixel painted).
// Pixel rows are turned as the record's page turns say; runs and line
// codes keep pages as stored.
struct PixelPages {
    using Page = RasterPage;
    static constexpr bool kTurns = true;
    static int decode(TUnpackFax& r, const char* fileName, unsigned page, RasterPage& out)
    {
        r.OutputLine = collectLine;
        if (const int e = decodeIntoRaster(r, fileName, page, out))
            return e;
        return turnRaster(out, upPageTurn(r, page));
    }
};

struct RunPages {
    using Page = RunRows;
    static constexpr bool kTurns = false;
    static int decode(TUnpackFax& r, const char* fileName, unsigned page, RunRows& out)
    {
        return decodePageRuns(r, fileName, page, out);
    }
};

struct LineCodePages {
    using Page = LineCodes;
    static constexpr bool kTurns = false;
    static int decode(TUnpackFax& r, const char* fileName, unsigned page, LineCodes& out)
    {
        return decodePageLineCodes(r, fileName, page, out);
    }
};

// The walk of forEachCodedPage with pages decoded as `Pages` says.
template <class Pages>
int codedPages(TUnpackFax& r, const char* fileName,
               const std::function<int(const typename Pages::Page&, std::vector<std::uint8_t>&)>& code,
               const CodedPageWriter& write)
{
    using Page = typename Pages::Page;
    if (const int e = prepareWalk(r, fileName))
        return e;
    const unsigned count = r.FaxHeader.PageCount;
    // A writer that turns pages codes them from pixels.
    if (!Pages::kTurns && upAnyPageTurned(r, count))
        return ecBadArgument;
    // The decoders take the record's settings as they start.
    const StoredLines stored(r);
    // Starting decoders costs a few milliseconds of processor time (their
    // records, threads and memory); on a short fax, which one processor
    // codes in a blink, that is more than the wait it saves.
    const bool shortFax = r.ThreadsIfLong && r.BytesToUnpack < kLongFaxBytes;
    const std::unique_ptr<DecodeAhead> ahead = shortFax ? nullptr : DecodeAhead::startFor(
        r, fileName, [&code](TUnpackFax& w, const char* file, unsigned number, DecodeAhead::PageBytes& out) {
            // Each decoder's page memory serves its next page; it goes with
            // the decoder's thread.
            thread_local Page page;
            if (const int e = Pages::decode(w, file, number, page))
                return e;
            out.width = page.width;
            out.height = page.height;
            out.bytes.clear();
            return code(page, out.bytes);
        });
    if (!ahead) {
        Page page; // its memory serves every page
        std::vector<std::uint8_t> bytes;
        for (unsigned number = 1; number <= count; ++number) {
            if (const int e = Pages::decode(r, fileName, number, page))
                return e;
            bytes.clear();
            if (const int e = code(page, bytes))
                return e;
            if (const int e = write(CodedPage{page.width, page.height, page.highResolution, bytes}, number, count))
                return e;
            pageDone(number, number, count);
        }
        return 0;
    }
    DecodeAhead::PageBytes coded;
    for (unsigned number = 1; number <= count; ++number) {
        if (const int e = ahead->next(r, coded))
            return e;
        const bool high = (r.PageHeader.PageFlags & pfHighResolution) != 0;
        if (const int e = write(CodedPage{coded.width, coded.height, high, coded.bytes}, number, count))
            return e;
        pageDone(number, number, count);
    }
    return 0;
}

} // namespace

int forEachCodedPage(TUnpackFax& r, const char* fileName, const PageCoder& code, const CodedPageWriter& write)
{
    return codedPages<PixelPages>(r, fileName, code, write);
}

int forEachCodedPage(TUnpackFax& r, const char* fileName, const RunPageCoder& code, const CodedPageWriter& write)
{
    return codedPages<RunPages>(r, fileName, code, write);
}

int forEachCodedPage(TUnpackFax& r, const char* fileName, const LineCodeCoder& code, const CodedPageWriter& write)
{
    return codedPages<LineCodePages>(r, fileName, code, write);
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
