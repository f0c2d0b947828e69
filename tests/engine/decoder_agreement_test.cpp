// The fast decoder against the bit walk it is made from (ReferenceDecoder):
// on every fax of decoder_cases.h, page by page, both give the same lines
// and move the record's counters alike, whatever watches the decode.
#include "decoder_cases.h"

#include <gtest/gtest.h>

namespace {

using namespace kfx::test;

// What a page decode left: its result, the output-line calls, the counters.
struct PageOutcome {
    int result = 0;
    std::vector<Call> calls;
    unsigned badCodes = 0, droppedLines = 0, pageLines = 0, blankRun = 0;
    bool endedByRtc = false;
    std::int32_t bytesUnpacked = 0;
    unsigned lineByte = 0, lineBit = 0;
};

struct Options {
    const char* name;
    unsigned whitespaceFrom, whitespaceTo;
    bool yield;      // byte by byte, as when something watches
    bool holdInput;  // one open for all the pages
};

const Options kOptions[] = {
    {"plain", 0, 0, false, false},
    {"whitespace 6 to 2", 6, 2, false, true},
    {"whitespace 4 to 4, byte by byte", 4, 4, true, false},
};

// Pages decoded of each fax at most: the bombs of many pages say enough in
// their first ones.
constexpr unsigned kMostPages = 200;

std::vector<PageOutcome> decodeEachPage(const std::string& path, const Options& o, bool reference)
{
    Unpacker u;
    u->ReferenceDecoder = reference;
    u->HoldInput = o.holdInput;
    if (o.yield)
        upOptionsOn(*u, ufYield);
    upSetWhitespaceCompression(*u, o.whitespaceFrom, o.whitespaceTo);
    TFaxHeaderRec header{};
    std::vector<PageOutcome> pages;
    if (upGetFaxHeader(nullptr, path.c_str(), header) != 0)
        return pages;
    for (unsigned page = 1; page <= std::min<unsigned>(header.PageCount, kMostPages); ++page) {
        u.rec.calls.clear();
        PageOutcome p;
        p.result = upUnpackPage(*u, path.c_str(), page);
        p.calls = u.rec.calls;
        p.badCodes = u->BadCodes;
        p.droppedLines = u->DroppedLines;
        p.pageLines = u->PageLines;
        p.blankRun = u->BlankRun;
        p.endedByRtc = u->PageEndedByRtc;
        p.bytesUnpacked = u->BytesUnpacked;
        p.lineByte = u->LineByte;
        p.lineBit = u->LineBit;
        pages.push_back(std::move(p));
    }
    return pages;
}

TEST(DecoderAgreement, FastDecoderMatchesTheBitWalk)
{
    TempDir dir;
    for (const DecoderCase& c : decoderCases(BAD_CORPUS_DIR)) {
        const std::string path = dir.write("case.apf", c.file);
        for (const Options& o : kOptions) {
            const std::vector<PageOutcome> want = decodeEachPage(path, o, true);
            const std::vector<PageOutcome> have = decodeEachPage(path, o, false);
            ASSERT_EQ(have.size(), want.size()) << c.name << ", " << o.name;
            for (std::size_t i = 0; i < want.size(); ++i) {
                const PageOutcome& h = have[i];
                const PageOutcome& w = want[i];
                const std::string where = c.name + ", " + o.name + ", page " + std::to_string(i + 1);
                EXPECT_EQ(h.result, w.result) << where;
                EXPECT_EQ(h.badCodes, w.badCodes) << where;
                EXPECT_EQ(h.droppedLines, w.droppedLines) << where;
                EXPECT_EQ(h.pageLines, w.pageLines) << where;
                EXPECT_EQ(h.blankRun, w.blankRun) << where;
                EXPECT_EQ(h.endedByRtc, w.endedByRtc) << where;
                EXPECT_EQ(h.bytesUnpacked, w.bytesUnpacked) << where;
                EXPECT_EQ(h.lineByte * 8 + h.lineBit, w.lineByte * 8 + w.lineBit) << where << ": where the last line stopped";
                ASSERT_EQ(h.calls.size(), w.calls.size()) << where;
                for (std::size_t k = 0; k < w.calls.size(); ++k) {
                    ASSERT_EQ(h.calls[k].flags, w.calls[k].flags) << where << ", call " << k;
                    ASSERT_EQ(h.calls[k].data, w.calls[k].data) << where << ", line call " << k;
                }
            }
        }
    }
}

} // namespace
