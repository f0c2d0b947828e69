// Three decodes of the same pages must agree on arbitrary bytes: the fast
// decoder and the bit walk (ReferenceDecoder) give the same lines and move
// the record's counters alike, page by page; and the pages decoded into runs
// (decodePageRuns) are the changing elements of the pixel pages forEachPage
// collects, with the same codes and counters; so are the codes of pages
// kept as their lines' codes (decodePageLineCodes).
#include "engine/page_runs.h"
#include "engine/run_coding.h"
#include "export/fax_pages.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

struct Settings {
    unsigned from, to;
    bool yield, invert, hold;
};

// The counters a page decode moves.
struct Counters {
    unsigned curPage, badCodes, droppedLines, pageLines, blankRun;
    bool endedByRtc;
    std::int32_t bytesUnpacked, bytesToUnpack;
    unsigned position;
    explicit Counters(const TUnpackFax& r)
        : curPage(r.CurPage), badCodes(r.BadCodes), droppedLines(r.DroppedLines), pageLines(r.PageLines),
          blankRun(r.BlankRun), endedByRtc(r.PageEndedByRtc), bytesUnpacked(r.BytesUnpacked),
          bytesToUnpack(r.BytesToUnpack), position(r.LineByte * 8 + r.LineBit)
    {
    }
    bool operator==(const Counters&) const = default;
};

// Pages tried of a fax at most: enough to reach past the first pages, few
// enough to keep an input quick.
constexpr unsigned kMostPages = 8;

std::unique_ptr<TUnpackFax> record(const Settings& s, TUnpackLineCallback line, void* data)
{
    std::unique_ptr<TUnpackFax> u;
    upInitFaxUnpacker(u, data, line);
    upOptionsOff(*u, 0xFFFF);
    if (s.yield)
        upOptionsOn(*u, ufYield);
    upSetWhitespaceCompression(*u, s.from, s.to);
    u->Invert = s.invert;
    u->HoldInput = s.hold;
    return u;
}

// ---- The fast decoder against the bit walk ----

struct Lines {
    std::vector<std::uint8_t> bytes; // every call: flags, length, data
};

std::int32_t keepLine(TUnpackFax& r, std::uint16_t flags, const std::uint8_t* data, unsigned len, unsigned page)
{
    auto& out = static_cast<Lines*>(r.UserData)->bytes;
    out.push_back(static_cast<std::uint8_t>(flags));
    out.push_back(static_cast<std::uint8_t>(page));
    out.push_back(static_cast<std::uint8_t>(len));
    out.push_back(static_cast<std::uint8_t>(len >> 8));
    if (flags == 0)
        out.insert(out.end(), data, data + len);
    return 0;
}

struct PageDecode {
    int result;
    std::vector<std::uint8_t> lines;
    Counters counters;
    bool operator==(const PageDecode&) const = default;
};

std::vector<PageDecode> eachPage(const char* path, const Settings& s, unsigned pages, bool reference)
{
    Lines lines;
    auto u = record(s, keepLine, &lines);
    u->ReferenceDecoder = reference;
    std::vector<PageDecode> out;
    for (unsigned page = 1; page <= pages; ++page) {
        lines.bytes.clear();
        const int result = upUnpackPage(*u, path, page);
        out.push_back({result, lines.bytes, Counters(*u)});
    }
    return out;
}

// ---- Runs against pixel pages ----

struct CodedPage {
    unsigned width, height;
    bool high;
    std::vector<unsigned> changes; // every row's, each list ended by ~0u
    std::vector<std::uint8_t> group4, oneDimensional, withEols;
    Counters counters;
    bool operator==(const CodedPage&) const = default;
};

struct Fax {
    int result = 0;
    std::vector<CodedPage> pages;
};

Fax pixelPages(const char* path, const Settings& s)
{
    auto u = record(s, nullptr, nullptr);
    Fax fax;
    fax.result = kfx::exporting::forEachPage(*u, path, [&](const kfx::RasterPage& p, unsigned, unsigned) {
        CodedPage page{p.width, p.height, p.highResolution, {}, {}, {}, {}, Counters(*u)};
        std::vector<unsigned> row;
        for (unsigned y = 0; y < p.height; ++y) {
            kfx::changingElements(p.row(y), p.width, row);
            page.changes.insert(page.changes.end(), row.begin(), row.end());
            page.changes.push_back(~0u);
        }
        page.group4 = kfx::exporting::codePageGroup4(p);
        page.oneDimensional = kfx::exporting::codePageMsbFirst(p, false);
        page.withEols = kfx::exporting::codePageMsbFirst(p, true);
        fax.pages.push_back(std::move(page));
        return fax.pages.size() < kMostPages ? 0 : 1;
    });
    return fax;
}

Fax runPages(const char* path, const Settings& s)
{
    auto u = record(s, nullptr, nullptr);
    Fax fax;
    TFaxHeaderRec header{};
    if ((fax.result = upGetFaxHeader(u.get(), path, header)) != 0)
        return fax;
    if (header.PageCount == 0) {
        fax.result = ecNoPages;
        return fax;
    }
    if ((fax.result = upTotalsPass(*u, path)) != 0)
        return fax;
    // The counting decode, on a record of its own, finds the same lines and
    // moves its counters alike.
    auto counting = record(s, nullptr, nullptr);
    auto copying = record(s, nullptr, nullptr);
    if (upTotalsPass(*counting, path) != 0 || upTotalsPass(*copying, path) != 0)
        std::abort();
    kfx::RunRows rows;
    kfx::LineCodes lineCodes;
    std::vector<std::uint8_t> copied;
    for (unsigned n = 1; n <= header.PageCount; ++n) {
        unsigned lines = 0;
        const int counted = kfx::decodePageLines(*counting, path, n, lines);
        const int coded = kfx::decodePageLineCodes(*copying, path, n, lineCodes);
        fax.result = kfx::decodePageRuns(*u, path, n, rows);
        if (std::min(counted, 0) != fax.result || coded != fax.result)
            std::abort();
        if (fax.result != 0)
            break;
        if (rows.rowStart.size() != std::size_t{rows.height} + 1 || std::max(lines, 1u) != rows.height ||
            !(Counters(*counting) == Counters(*u)))
            std::abort();
        CodedPage page{rows.width, rows.height, rows.highResolution, {}, {}, {}, {}, Counters(*u)};
        for (unsigned y = 0; y < rows.height; ++y) {
            page.changes.insert(page.changes.end(), rows.changes.begin() + rows.rowStart[y],
                                rows.changes.begin() + rows.rowStart[y + 1]);
            page.changes.push_back(~0u);
        }
        page.group4 = kfx::codeGroup4(rows);
        page.oneDimensional = kfx::codeModifiedHuffman(rows, false);
        page.withEols = kfx::codeModifiedHuffman(rows, true);
        kfx::codeModifiedHuffman(lineCodes, true, copied);
        if (copied != page.withEols || lineCodes.width != rows.width || lineCodes.height != rows.height ||
            !(Counters(*copying) == Counters(*u)))
            std::abort();
        fax.pages.push_back(std::move(page));
        if (fax.pages.size() == kMostPages) {
            fax.result = 1; // as the pixel side stops there
            break;
        }
    }
    return fax;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    // The input is the fax whole, so that a fax is its own seed; its last
    // bytes also choose the settings.
    const std::uint8_t* last = data + size - 3;
    const Settings s{last[0] % 16u, last[1] % 16u, (last[2] & 1) != 0, (last[2] & 2) != 0, (last[2] & 4) != 0};
    kfx::fuzz::MemFile file(data, size);
    TFaxHeaderRec header{};
    const unsigned pages =
        upGetFaxHeader(nullptr, file.path(), header) == 0 ? std::min<unsigned>(header.PageCount, kMostPages) : 1;
    if (eachPage(file.path(), s, pages, false) != eachPage(file.path(), s, pages, true))
        std::abort();
    const Fax pixels = pixelPages(file.path(), s);
    const Fax runs = runPages(file.path(), s);
    if (pixels.result != runs.result || pixels.pages != runs.pages)
        std::abort();
    return 0;
}
