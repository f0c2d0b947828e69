// Pages decoded into runs (decodePageRuns) against the pixel pages
// forEachPage collects: the same rows as changing elements, the same codes
// byte for byte, and the record's counters moved alike, on every fax of
// decoder_cases.h and the sample fax, whatever the record's settings. The
// counting decode (decodePageLines) finds as many lines, with the same
// counters.
#include "engine/page_runs.h"
#include "engine/run_coding.h"
#include "export/fax_pages.h"
#include "decoder_cases.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace kfx::test;

// Snapshot of a decode record's progress fields, compared as a whole by the defaulted ==, so the
// two decode paths must leave every field alike; the line position folds LineByte and LineBit into
// one bit offset, byte 3 bit 5 giving 29.
struct Counters {
    unsigned curPage, badCodes, droppedLines, pageLines, blankRun;
    bool endedByRtc;
    std::int32_t bytesUnpacked, bytesToUnpack;
    unsigned linePosition;

    explicit Counters(const TUnpackFax& r)
        : curPage(r.CurPage), badCodes(r.BadCodes), droppedLines(r.DroppedLines), pageLines(r.PageLines),
          blankRun(r.BlankRun), endedByRtc(r.PageEndedByRtc), bytesUnpacked(r.BytesUnpacked),
          bytesToUnpack(r.BytesToUnpack), linePosition(r.LineByte * 8 + r.LineBit)
    {
    }
    bool operator==(const Counters&) const = default;
};

// Prints a snapshot so a failed comparison shows each field.
std::ostream& operator<<(std::ostream& out, const Counters& c)
{
    return out << "page " << c.curPage << ", bad codes " << c.badCodes << ", dropped " << c.droppedLines
               << ", lines " << c.pageLines << ", blank run " << c.blankRun << ", rtc " << c.endedByRtc
               << ", bytes " << c.bytesUnpacked << "/" << c.bytesToUnpack << ", position " << c.linePosition;
}

// What one decode path yields for one page: its rows as changing elements, the three codings made
// from them, and the record's counters after the page.
struct Page {
    unsigned width = 0, height = 0;
    bool highResolution = false;
    std::vector<std::vector<unsigned>> rows;
    Bytes group4, oneDimensional, withEols;
    Counters counters;
    // From the counting decode of the page, on a record of its own.
    unsigned lines = 0;
    // Empty unless the run path filled it, so pixel pages compare as empty against the run path's
    // results.
    std::optional<Counters> lineCounters;
    // From the page kept as its lines' codes, on a record of its own.
    Bytes copiedOneDimensional, copiedWithEols;
    std::optional<Counters> copyCounters;
    unsigned copiedWidth = 0, copiedHeight = 0;
};

// result is the decode's return code; pages holds those decoded before any failure.
struct Fax {
    int result = 0;
    std::vector<Page> pages;
};

struct Settings {
    const char* name;
    unsigned whitespaceFrom, whitespaceTo;
    bool yield;
    bool invert;
};

// Four record setups, each run through both paths: whitespace compression off or on with various
// counts, byte-by-byte yielding, and inverted output.
const Settings kSettings[] = {
    {"plain", 0, 0, false, false},
    {"whitespace 6 to 2", 6, 2, false, false},
    {"whitespace 3 to 3, byte by byte", 3, 3, true, false},
    {"inverted, whitespace 5 to 1", 5, 1, false, true},
};

// Both paths, and the extra records of the run path, get the same setup, so any difference in
// counters comes from the decode itself.
void setUp(TUnpackFax& r, const Settings& s)
{
    upSetWhitespaceCompression(r, s.whitespaceFrom, s.whitespaceTo);
    if (s.yield)
        upOptionsOn(r, ufYield);
    // Doubling and scaling as a caller may have left them: both paths
    // decode the page as stored all the same.
    upOptionsOn(r, ufDoubleHeight);
    upSetScaling(r, 1, 2, 3, 1);
    r.Invert = s.invert;
}

// Today's way: pixel rows collected by forEachPage, coded from them.
Fax pixelPages(const std::string& path, const Settings& s)
{
    Unpacker u;
    setUp(*u, s);
    Fax fax;
    // The counters are taken inside the callback, just after each page is decoded, to line up with
    // the run path's snapshot after decodePageRuns.
    fax.result = kfx::exporting::forEachPage(*u, path.c_str(), [&](const kfx::RasterPage& p, unsigned, unsigned) {
        Page page{p.width, p.height, p.highResolution, {}, {}, {}, {}, Counters(*u), 0, std::nullopt, {}, {}, std::nullopt};
        for (unsigned y = 0; y < p.height; ++y) {
            std::vector<unsigned> row;
            // Turns the pixel row into its changing elements, the form the run path stores, so
            // rows can be compared element for element.
            kfx::changingElements(p.row(y), p.width, row);
            page.rows.push_back(row);
        }
        page.group4 = kfx::exporting::codePageGroup4(p);
        // false and true give the one-dimensional coding without and with EOLs, matching
        // codeModifiedHuffman's flag below.
        page.oneDimensional = kfx::exporting::codePageMsbFirst(p, false);
        page.withEols = kfx::exporting::codePageMsbFirst(p, true);
        fax.pages.push_back(std::move(page));
        return 0;
    });
    return fax;
}

// The run path, called as forEachPage would call it.
Fax runPages(const std::string& path, const Settings& s)
{
    // Follows forEachPage's order: read the header, refuse a fax of no pages with ecNoPages, run
    // the totals pass, then decode page after page.
    Unpacker u;
    setUp(*u, s);
    Fax fax;
    TFaxHeaderRec header{};
    if ((fax.result = upGetFaxHeader(&*u, path.c_str(), header)) != 0)
        return fax;
    if (header.PageCount == 0) {
        fax.result = ecNoPages;
        return fax;
    }
    if ((fax.result = upTotalsPass(*u, path.c_str())) != 0)
        return fax;
    // Two more records, each given its own totals pass, so their counters start from where the
    // main record's did.
    Unpacker counting, copying;
    setUp(*counting, s);
    setUp(*copying, s);
    EXPECT_EQ(upTotalsPass(*counting, path.c_str()), 0);
    EXPECT_EQ(upTotalsPass(*copying, path.c_str()), 0);
    kfx::RunRows rows;
    kfx::LineCodes lineCodes;
    for (unsigned n = 1; n <= header.PageCount; ++n) {
        unsigned lines = 0;
        const int counted = kfx::decodePageLines(*counting, path.c_str(), n, lines);
        const int copied = kfx::decodePageLineCodes(*copying, path.c_str(), n, lineCodes);
        fax.result = kfx::decodePageRuns(*u, path.c_str(), n, rows);
        // The counting decode may return a positive value on success; min with 0 keeps only its
        // failures to compare with the run path's code.
        EXPECT_EQ(std::min(counted, 0), fax.result) << path << " page " << n << ": counting decode";
        EXPECT_EQ(copied, fax.result) << path << " page " << n << ": lines' codes";
        // The first failing page ends the fax, as it ends forEachPage; the pages decoded before it
        // are kept.
        if (fax.result != 0)
            break;
        Page page{rows.width, rows.height, rows.highResolution, {}, {}, {}, {}, Counters(*u), 0, std::nullopt, {}, {}, std::nullopt};
        page.lines = lines;
        page.lineCounters = Counters(*counting);
        // rowStart holds height + 1 offsets: row y is changes[rowStart[y]] up to
        // changes[rowStart[y + 1]].
        EXPECT_EQ(rows.rowStart.size(), std::size_t{rows.height} + 1);
        for (unsigned y = 0; y < rows.height; ++y)
            page.rows.emplace_back(rows.changes.begin() + rows.rowStart[y], rows.changes.begin() + rows.rowStart[y + 1]);
        page.group4 = kfx::codeGroup4(rows);
        page.oneDimensional = kfx::codeModifiedHuffman(rows, false);
        page.withEols = kfx::codeModifiedHuffman(rows, true);
        // The copied codings are made only when copying the lines' codes succeeded; otherwise they
        // stay empty.
        if (copied == 0) {
            kfx::codeModifiedHuffman(lineCodes, false, page.copiedOneDimensional);
            kfx::codeModifiedHuffman(lineCodes, true, page.copiedWithEols);
            page.copyCounters = Counters(*copying);
            page.copiedWidth = lineCodes.width;
            page.copiedHeight = lineCodes.height;
        }
        fax.pages.push_back(std::move(page));
    }
    return fax;
}

TEST(PageRuns, RunsAndCodesMatchThePixelPages)
{
    TempDir dir;
    // Every fax of the damaged corpus plus the sample fax, each under every setting.
    std::vector<DecoderCase> cases = decoderCases(BAD_CORPUS_DIR);
    cases.push_back({"sample fax", readFile(SAMPLE_FAX)});
    for (const DecoderCase& c : cases) {
        const std::string path = dir.write("case.apf", c.file);
        for (const Settings& s : kSettings) {
            const Fax want = pixelPages(path, s);
            const Fax have = runPages(path, s);
            const std::string what = c.name + ", " + s.name;
            EXPECT_EQ(have.result, want.result) << what;
            ASSERT_EQ(have.pages.size(), want.pages.size()) << what;
            for (std::size_t i = 0; i < want.pages.size(); ++i) {
                const Page& h = have.pages[i];
                const Page& w = want.pages[i];
                const std::string where = what + ", page " + std::to_string(i + 1);
                EXPECT_EQ(h.counters, w.counters) << where;
                // A page without lines is one white row.
                EXPECT_EQ(std::max(h.lines, 1u), w.height) << where << ": lines counted";
                // The counting decode's record must end exactly where the pixel path's record
                // ended.
                EXPECT_EQ(h.lineCounters, w.counters) << where << ": counting decode";
                ASSERT_EQ(h.width, w.width) << where;
                ASSERT_EQ(h.height, w.height) << where;
                EXPECT_EQ(h.highResolution, w.highResolution) << where;
                for (unsigned y = 0; y < w.height; ++y)
                    ASSERT_EQ(h.rows[y], w.rows[y]) << where << ", row " << y;
                EXPECT_EQ(h.group4, w.group4) << where << ": Group 4";
                EXPECT_EQ(h.oneDimensional, w.oneDimensional) << where << ": one-dimensional";
                EXPECT_EQ(h.withEols, w.withEols) << where << ": one-dimensional with EOLs";
                EXPECT_EQ(h.copyCounters, w.counters) << where << ": lines' codes";
                EXPECT_EQ(h.copiedWidth, w.width) << where << ": lines' codes";
                EXPECT_EQ(h.copiedHeight, w.height) << where << ": lines' codes";
                EXPECT_EQ(h.copiedOneDimensional, w.oneDimensional) << where << ": copied one-dimensional";
                EXPECT_EQ(h.copiedWithEols, w.withEols) << where << ": copied with EOLs";
            }
        }
    }
}

// A failure leaves no rows, and a page the fax does not have is refused as
// upUnpackPage refuses it.
TEST(PageRuns, FailuresGiveTheirCodes)
{
    TempDir dir;
    const std::string fax = dir.write("f.apf", kfx::buildApfFile({kfx::RasterPage(1728, 3, true)}));
    Unpacker u;
    kfx::RunRows rows;
    // Pages 0 and 2 of a one-page fax must be refused with the same code upUnpackPage gives.
    EXPECT_EQ(kfx::decodePageRuns(*u, fax.c_str(), 0, rows), upUnpackPage(*u, fax.c_str(), 0));
    EXPECT_EQ(kfx::decodePageRuns(*u, fax.c_str(), 2, rows), upUnpackPage(*u, fax.c_str(), 2));
    // After these failures rows holds no rows and no changing elements.
    EXPECT_EQ(rows.height, 0u);
    EXPECT_TRUE(rows.changes.empty());
    // A missing file gives -2.
    EXPECT_EQ(kfx::decodePageRuns(*u, dir.path("missing.apf").c_str(), 1, rows), -2);
}

} // namespace
