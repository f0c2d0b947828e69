/*
 * Checks the fax unpacker: how its option flags combine, how whitespace compression shortens blank
 * lines, how the resolution options change normal pages, and what its line, status and yield hooks
 * see. Most tests build pages from a pattern of '#' text lines and '.' blank lines, write them as
 * an APF file and unpack one page or the whole file through an Unpacker. Its recorder keeps every
 * line callback. patternOf writes the recorded lines back as a pattern, so a test compares two
 * short strings. The message pump is a process-wide hook, so a test that installs one removes it
 * again before it ends.
 */
#include "test_support.h"
#include "platform/message_pump.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace kfx::test;
using kfx::RasterPage;

// head, then n copies of fill, then tail.
std::string rowOf(std::string head, std::size_t n, char fill, std::string_view tail = "")
{
    // With n == 0 the result is just head followed by tail.
    head.append(n, fill);
    head += tail;
    return head;
}

// A page from a pattern: '#' a text line (black at pixels 0-7), '.' a blank one.
RasterPage pageOf(const std::string& pattern, bool high = true)
{
    // Each pattern character is one 1728-pixel row. The third argument is the resolution flag, and
    // pages built with false are the normal ones that the resolution tests double or squeeze.
    RasterPage page(1728, static_cast<unsigned>(pattern.size()), high);
    for (unsigned y = 0; y < page.height; ++y)
        if (pattern[y] == '#')
            page.fillRect(0, y, 8, 1);
    return page;
}

// The lines a recorder saw, written back as a pattern: '#' a line with black,
// '.' a full-length blank line, '0' a zero-length line.
std::string patternOf(const Recorder& rec)
{
    std::string s;
    // A zero-length line is a blank line that compression shortened. Any nonzero byte marks a line
    // as black, which holds only while lines are not inverted.
    for (const Bytes& line : rec.lines()) {
        if (line.empty())
            s += '0';
        else
            s += std::any_of(line.begin(), line.end(), [](std::uint8_t b) { return b != 0; })
                     ? '#'
                     : '.';
    }
    return s;
}

std::string writeFax(const TempDir& dir, const std::vector<RasterPage>& pages)
{
    // The name is fixed, so each TempDir holds one fax.
    return dir.write("f.apf", kfx::buildApfFile(pages));
}

TEST(Options, DoubleHeightAndHalfWidthExcludeEachOther)
{
    Unpacker u;
    std::unique_ptr<TUnpackFax> fresh;
    // With no callbacks the record still initialises. Yield and double height are on by default,
    // and the four scale factors are checked together through their product.
    ASSERT_EQ(upInitFaxUnpacker(fresh, nullptr, nullptr), 0);
    EXPECT_EQ(fresh->Flags, ufYield | ufDoubleHeight);
    EXPECT_EQ(fresh->HorizMult * fresh->HorizDiv * fresh->VertMult * fresh->VertDiv, 1u);
    // Releasing the record also resets the owning pointer.
    upDoneFaxUnpacker(fresh);
    EXPECT_EQ(fresh, nullptr);

    // Each case gives the flags before, the options turned on and the flags expected after. Double
    // height and half width never end up set together: asking for both leaves the flags as they
    // were, and asking for one clears the other.
    struct Case {
        const char* name;
        std::uint32_t before;
        std::uint16_t on;
        std::uint32_t after;
    } cases[] = {
        {"both at once change nothing", ufYield, ufDoubleHeight | ufHalfWidth, ufYield},
        {"double height replaces half width", ufHalfWidth | ufAbort, ufDoubleHeight,
         ufDoubleHeight | ufAbort},
        {"half width replaces double height", ufYield | ufDoubleHeight, ufHalfWidth,
         ufYield | ufHalfWidth},
        {"others add up", ufYield, ufAbort, ufYield | ufAbort},
    };
    for (const Case& c : cases) {
        u->Flags = c.before;
        upOptionsOn(*u, c.on);
        EXPECT_EQ(u->Flags, c.after) << c.name;
    }
    u->Flags = ufYield | ufAbort;
    // An empty mask is always on. A mask counts as on only if every bit in it is set, so
    // yield|halfWidth fails because half width is off.
    EXPECT_TRUE(upOptionsAreOn(*u, 0));
    EXPECT_TRUE(upOptionsAreOn(*u, ufYield | ufAbort));
    EXPECT_FALSE(upOptionsAreOn(*u, ufYield | ufHalfWidth));
    upOptionsOff(*u, ufAbort);
    EXPECT_EQ(u->Flags, ufYield);
}

TEST(WhitespaceCompression, Settings)
{
    Unpacker u;
    EXPECT_EQ(upSetWhitespaceCompression(*u, 10, 2), 0);
    // The rejected pair (5, 6) leaves the earlier (10, 2) in place, as the two checks below show.
    EXPECT_EQ(upSetWhitespaceCompression(*u, 5, 6), ecBadArgument);
    EXPECT_EQ(u->WhitespaceFrom, 10u);
    EXPECT_EQ(u->WhitespaceTo, 2u);

    // (10, 0) is accepted and switches compression off: blank lines come
    // through at full length.
    TempDir dir;
    // The pattern has 14 lines, 12 of them blank. That run is longer than the threshold of 10, yet
    // with a target of 0 it comes back unchanged.
    const std::string row = rowOf("#", 12, '.', "#");
    const std::string f = writeFax(dir, {pageOf(row)});
    EXPECT_EQ(upSetWhitespaceCompression(*u, 10, 0), 0);
    ASSERT_EQ(upUnpackPage(*u, f.c_str(), 1), 0);
    EXPECT_EQ(patternOf(u.rec), row);
}

TEST(WhitespaceCompression, BlankRuns)
{
    // Worked through the cases: with compression on, every blank line comes back zero-length. A
    // run of at least `from` blank lines shrinks to `to` lines, so 9 blanks stay 9 and 10 or 40
    // blanks become 2.
    struct Case {
        unsigned from, to;
        std::string page;
        std::string want;
    } cases[] = {
        {10, 2, rowOf("#", 9, '.', "#"), rowOf("#", 9, '0', "#")},
        {10, 2, rowOf("#", 10, '.', "#"), "#00#"},
        {10, 2, rowOf("#", 40, '.', "#"), "#00#"},
        {10, 2, rowOf("", 3, '.', "#"), "000#"},
        // Held-back lines at the page end follow the same rule ...
        {10, 2, rowOf("#", 9, '.'), rowOf("#", 9, '0')},
        {10, 2, rowOf("#", 40, '.'), "#00"},
        // ... except with equal thresholds, where they vanish.
        {10, 10, rowOf("#", 40, '.'), "#"},
        {10, 10, rowOf("#", 40, '.', "#"), rowOf("#", 10, '0', "#")},
    };
    // A fresh directory and unpacker for each case keep recorded lines from carrying over between
    // cases.
    for (const Case& c : cases) {
        TempDir dir;
        const std::string f = writeFax(dir, {pageOf(c.page)});
        Unpacker u;
        ASSERT_EQ(upSetWhitespaceCompression(*u, c.from, c.to), 0);
        ASSERT_EQ(upUnpackPage(*u, f.c_str(), 1), 0);
        EXPECT_EQ(patternOf(u.rec), c.want) << c.from << "," << c.to << " on " << c.page;
    }
}

TEST(ResolutionOptions, OnlyNormalPagesAreDoubledOrSqueezed)
{
    TempDir dir;
    // Page 1 is normal resolution and page 2 is high, with the same pattern on both.
    const std::string f =
        writeFax(dir, {pageOf("#..#", false), pageOf("#..#", true)});
    struct Case {
        std::uint16_t option;
        unsigned page;
        std::string want;
    } cases[] = {
        {ufDoubleHeight, 1, "##0000##"}, // zero-length blank lines doubled too
        {ufDoubleHeight, 2, "#00#"},
        {ufHalfWidth, 1, "#00#"},
        {ufHalfWidth, 2, "#00#"},
    };
    for (const Case& c : cases) {
        Unpacker u;
        // Compression (10, 1) makes the two blank lines zero-length, so they show as '0' in the
        // pattern.
        upSetWhitespaceCompression(*u, 10, 1);
        upOptionsOn(*u, c.option);
        ASSERT_EQ(upUnpackPage(*u, f.c_str(), c.page), 0);
        EXPECT_EQ(patternOf(u.rec), c.want) << c.option << " page " << c.page;
        // A full row is 1728 / 8 = 216 bytes. Half width on the normal page gives 864 pixels,
        // which is 108 bytes, and the high page keeps its full width.
        const std::size_t len = (c.option == ufHalfWidth && c.page == 1) ? 108 : 216;
        EXPECT_EQ(u.rec.lines().front().size(), len) << c.option << " page " << c.page;
    }
}

TEST(ResolutionOptions, HalfWidthOrsNeighbouringPixels)
{
    // A single row on a normal page, because half width squeezes only normal pages.
    RasterPage page(1728, 1, false);
    // Pixel pairs: (0,1) both, (2,3) left only, (4,5) right only, (6,7) none;
    // pixel 1727 alone in the last pair.
    page.setPixel(0, 0);
    page.setPixel(1, 0);
    page.setPixel(2, 0);
    page.setPixel(5, 0);
    page.setPixel(1727, 0);
    TempDir dir;
    const std::string f = writeFax(dir, {page});
    Unpacker u;
    upOptionsOn(*u, ufHalfWidth);
    ASSERT_EQ(upUnpackPage(*u, f.c_str(), 1), 0);
    ASSERT_EQ(u.rec.lines().size(), 1u);
    const Bytes line = u.rec.lines()[0];
    ASSERT_EQ(line.size(), 108u);
    // 0xE0 sets the top three bits: output pixels 0, 1 and 2 come from pairs (0,1), (2,3) and
    // (4,5), and pixel 3 from the empty pair (6,7). The most significant bit is therefore the
    // leftmost pixel, and a pair is black if either of its pixels is.
    EXPECT_EQ(line[0], 0xE0);
    // Output pixel 863, from pair (1726,1727), is the lowest bit of the last byte.
    EXPECT_EQ(line[107], 0x01);

    // Inverted lines (0 = black) keep black too: thin strokes do not vanish.
    Unpacker inv;
    inv->Invert = true;
    upOptionsOn(*inv, ufHalfWidth);
    ASSERT_EQ(upUnpackPage(*inv, f.c_str(), 1), 0);
    const Bytes inverted = inv.rec.lines()[0];
    // With Invert, the same three black output pixels are cleared bits instead of set ones.
    EXPECT_EQ(inverted[0], 0x1F);
    EXPECT_EQ(inverted[107], 0xFE);
}

TEST(Callbacks, StartingEndingAndPageNumbers)
{
    TempDir dir;
    const std::string f = writeFax(dir, {pageOf("#"), pageOf("##"), pageOf("###")});
    Unpacker u;
    ASSERT_EQ(upUnpackFile(*u, f.c_str()), 0);
    const auto& calls = u.rec.calls;
    // The pages have 1, 2 and 3 lines, which makes 6 line calls plus one starting call and one
    // ending call.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls.front().flags, lfStarting);
    EXPECT_EQ(calls.back().flags, lfEnding);
    // The ending call carries the number of the last page.
    EXPECT_EQ(calls.back().page, 3u);
    const unsigned pages[] = {1, 2, 2, 3, 3, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(calls[i + 1].page, pages[i]);
}

TEST(Callbacks, AFileWithoutPages)
{
    TempDir dir;
    // A file with no pages still gets its starting and ending calls, and nothing comes between
    // them.
    const std::string f = dir.write("f.apf", apfFile({}));
    Unpacker u;
    EXPECT_EQ(upUnpackFile(*u, f.c_str()), 0);
    EXPECT_EQ(u.rec.count(lfStarting), 1);
    EXPECT_EQ(u.rec.count(lfEnding), 1);
    EXPECT_EQ(u.rec.calls.size(), 2u);
}

TEST(Callbacks, ANegativeResultStopsTheOperation)
{
    TempDir dir;
    const std::string f = writeFax(dir, {pageOf("#####"), pageOf("#")});
    for (bool wholeFile : {false, true}) {
        Unpacker u;
        // The recorder returns a negative value on the third line. That value comes back as the
        // result, no further line is delivered and the ending call is skipped.
        u.rec.failOnLine = 3;
        const int result =
            wholeFile ? upUnpackFile(*u, f.c_str()) : upUnpackPage(*u, f.c_str(), 1);
        EXPECT_EQ(result, -1);
        // In the whole-file case, three lines also show that page 2 was never started.
        EXPECT_EQ(u.rec.lines().size(), 3u);
        EXPECT_EQ(u.rec.count(lfEnding), 0);
    }
}

TEST(Abort, BeforeTheCallGivesStartingAndEndingOnly)
{
    TempDir dir;
    const std::string f = writeFax(dir, {pageOf("###"), pageOf("###")});
    Unpacker u;
    // The abort flag stays set across both calls. Each call still makes its starting and ending
    // calls, delivers no lines and returns 0 rather than an error.
    upOptionsOn(*u, ufAbort);
    EXPECT_EQ(upUnpackPage(*u, f.c_str(), 1), 0);
    EXPECT_EQ(upUnpackFile(*u, f.c_str()), 0);
    EXPECT_TRUE(u.rec.lines().empty());
    EXPECT_EQ(u.rec.count(lfStarting), 2);
    EXPECT_EQ(u.rec.count(lfEnding), 2);
}

// This log is reached from a captureless status lambda, so the test keeps it in a static variable.
struct StatusLog {
    int calls = 0;
    std::int32_t lastDone = -1, lastTotal = -1;
    bool overran = false;
};

TEST(Status, NeverReportsMoreThanTheTotal)
{
    // Plain pages, with bytes after the last: its reads run on into them.
    // The first page ends where the second's header starts.
    TempDir dir;
    // Plain layout places the pages back to back. The 300 zero bytes appended after the file let
    // the last page's reads run past its DataLength.
    Bytes bytes = kfx::buildApfFile({pageOf("#.#"), pageOf(std::string(300, '#'))},
                                    kfx::ApfOptions{kfx::PageLayout::Plain, "", 0});
    bytes.resize(bytes.size() + 300, 0);
    const std::string f = dir.write("f.apf", bytes);
    static StatusLog log;
    // The static log outlives earlier runs, so it is cleared here.
    log = {};
    Unpacker u;
    upSetStatusCallback(*u, [](TUnpackFax&, const char* name, unsigned, std::int32_t done,
                               std::int32_t total) {
        ++log.calls;
        // A null file name counts as a bad report, just like done > total.
        log.overran = log.overran || done > total || name == nullptr;
        log.lastDone = done;
        log.lastTotal = total;
    });
    TPageHeaderRec ph{}, ph2{};
    // Page headers can be read without an unpacker record.
    ASSERT_EQ(upGetPageHeader(nullptr, f.c_str(), 1, ph), 0);
    ASSERT_EQ(upGetPageHeader(nullptr, f.c_str(), 2, ph2), 0);
    ASSERT_EQ(upUnpackPage(*u, f.c_str(), 1), 0);
    // Page 1 stops exactly at its DataLength because page 2's header follows it.
    EXPECT_EQ(u->BytesUnpacked, ph.DataLength);
    ASSERT_EQ(upUnpackPage(*u, f.c_str(), 2), 0);
    // Page 2 reads past its length into the padding, yet the reported done value stays capped at
    // the total.
    EXPECT_GT(u->BytesUnpacked, ph2.DataLength);
    EXPECT_FALSE(log.overran);
    EXPECT_EQ(log.lastDone, ph2.DataLength);
    EXPECT_EQ(log.lastTotal, ph2.DataLength);
    EXPECT_GT(log.calls, 1);

    // A whole-file operation totals every page.
    ASSERT_EQ(upUnpackFile(*u, f.c_str()), 0);
    EXPECT_EQ(log.lastTotal, ph.DataLength + ph2.DataLength);
    EXPECT_FALSE(log.overran);
}

// quit controls what quitRequested reports, and dispatched counts the messages pumped.
class FakePump : public kfx::platform::MessagePump {
public:
    bool quit = false;
    int dispatched = 0;
    bool quitRequested() override { return quit; }
    void dispatchOne() override { ++dispatched; }
};

TEST(Yield, PumpsWhileDecodingAndStopsOnQuit)
{
    TempDir dir;
    const std::string f = writeFax(dir, {pageOf(std::string(40, '#'))});
    FakePump pump;
    // The pump lives on the stack, so the hook is cleared again before the test ends.
    kfx::platform::setMessagePump(&pump);

    Unpacker u;
    upOptionsOn(*u, ufYield);
    EXPECT_EQ(upUnpackPage(*u, f.c_str(), 1), 0);
    EXPECT_GT(pump.dispatched, 0);
    EXPECT_EQ(u.rec.lines().size(), 40u);

    pump.quit = true;
    Unpacker q;
    upOptionsOn(*q, ufYield);
    // A quit request seen while yielding ends the page with ecGotQuitMsg and skips the ending
    // call.
    EXPECT_EQ(upUnpackPage(*q, f.c_str(), 1), ecGotQuitMsg);
    EXPECT_EQ(q.rec.count(lfEnding), 0);

    // Without the option nothing is pumped.
    Unpacker n;
    // Without ufYield, the quit request that is still set is never checked.
    EXPECT_EQ(upUnpackPage(*n, f.c_str(), 1), 0);

    kfx::platform::setMessagePump(nullptr);
    // q still has ufYield and quit is still true, but with no hook installed nothing is asked and
    // the page completes.
    EXPECT_EQ(upUnpackPage(*q, f.c_str(), 1), 0); // no hook: nothing to pump
}

// An abort set by the line callback stops the page after the input byte
// that completed the line, whatever watches the decode: the same lines and
// bad codes with nothing watching, with status or yield, and bit by bit.
TEST(Abort, StopsAfterTheByteItWasSetIn)
{
    // Three lines, then codes that lead nowhere: any byte decoded past the
    // one that ends the third line's EOL finds a bad code (the rest of that
    // byte holds at most seven bits, too few to finish one).
    StreamBuilder b;
    b.eol();
    for (int i = 0; i < 3; ++i)
        b.line(1728, 0, 40).eol();
    for (int i = 0; i < 100; ++i)
        b.bits("000000001");
    TempDir dir;
    // Flags and stream go straight into the file, bypassing the page builder.
    const std::string f = dir.write("f.apf", apfFile({{pfHighResolution, b.take()}}));
    struct Seen {
        std::size_t lines;
        unsigned badCodes;
        bool operator==(const Seen&) const = default;
    };
    auto decode = [&](int way) {
        // The line callback is a captureless lambda, so its count is static and reset on each
        // decode.
        static int lines;
        lines = 0;
        std::unique_ptr<TUnpackFax> r;
        EXPECT_EQ(upInitFaxUnpacker(r, nullptr,
                                    [](TUnpackFax& u, std::uint16_t flags, const std::uint8_t*, unsigned, unsigned) {
                                        // Only line calls have flags 0, so starting and ending
                                        // calls are not counted.
                                        if (flags == 0 && ++lines == 3)
                                            upOptionsOn(u, ufAbort);
                                        return 0;
                                    }),
                  0);
        // Clears the default yield and double height, so way 0 has nothing watching the decode.
        // Way 1 adds a status callback, way 2 yield and way 3 the reference decoder.
        upOptionsOff(*r, ufYield | ufDoubleHeight);
        if (way == 1)
            upSetStatusCallback(*r, [](TUnpackFax&, const char*, unsigned, std::int32_t, std::int32_t) {});
        if (way == 2)
            upOptionsOn(*r, ufYield);
        r->ReferenceDecoder = way == 3;
        EXPECT_EQ(upUnpackPage(*r, f.c_str(), 1), 0);
        // BadCodes of 0 shows that no byte after the one finishing the third line was decoded.
        return Seen{static_cast<std::size_t>(lines), r->BadCodes};
    };
    const Seen unwatched = decode(0);
    EXPECT_EQ(unwatched, (Seen{3, 0}));
    for (const int way : {1, 2, 3})
        EXPECT_EQ(decode(way), unwatched) << "way " << way;
}

} // namespace
