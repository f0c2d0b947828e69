/*
 * Tests the fax unpacker component: its default properties and the output name it derives from the
 * input name, each image writer, the scaling modes, and how failures, handler exceptions and
 * uoAbort turn into exceptions and stop a decode. Each test writes faxes into a TempDir with
 * buildApfFile or apfFile, configures a fresh or reused TDuzFaxUnpacker through its setters, runs
 * one Unpack call and checks the files, bitmap sizes, handler calls or caught error codes. The
 * table-driven tests run every writer, failure mode and threading path against one another, so a
 * single failing code must come out the same whichever decode path runs.
 */
#include "export/fax_unpacker.h"
#include "export_support.h"

#include <gtest/gtest.h>

#include <optional>

#include <csignal>
#include <set>
#include <functional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <sys/resource.h>

namespace {

using namespace kfx::test;
using kfx::RasterPage;

// Writes one normal-resolution page 1728 pixels wide as A.apf and returns its path, so the default
// output names derived from it all begin with A; a second call in the same directory replaces the
// first file.
std::string normalFax(const TempDir& dir, unsigned lines = 100)
{
    RasterPage p(1728, lines, false);
    p.fillRect(0, 0, 1728, lines); // black everywhere: nothing is trimmed
    return dir.write("A.apf", kfx::buildApfFile({p}));
}

TEST(FaxUnpacker, DefaultsAndProperties)
{
    TDuzFaxUnpacker u;
    EXPECT_EQ(u.Options(), TUnpackerOptionsSet{uoYield});
    EXPECT_EQ(u.AutoScaleMode(), asDoubleHeight);
    EXPECT_EQ(u.HorizMult(), 1u);
    u.SetHorizMult(3);
    // A multiplier of 0 is ignored: the 3 set just before stays.
    u.SetHorizMult(0);
    EXPECT_EQ(u.HorizMult(), 3u);

    // Setting the input name derives the output name by dropping the extension, so /fax/A.APF
    // gives /fax/A.
    u.SetInFileName("/fax/A.APF");
    EXPECT_EQ(u.OutFileName(), "/fax/A");
    u.SetOutFileName("/out/B.GIF");
    u.SetInFileName("/fax/A.APF"); // unchanged: nothing happens
    EXPECT_EQ(u.OutFileName(), "/out/B.GIF");
    // A name that differs only in case is another file.
    u.SetInFileName("/fax/a.apf");
    EXPECT_EQ(u.InFileName(), "/fax/a.apf");
    EXPECT_EQ(u.OutFileName(), "/fax/a");
    // Only the last element's extension is dropped: the dot in the directory name /fax.d is kept,
    // and a name without an extension becomes its own output base.
    u.SetInFileName("/fax.d/noext");
    EXPECT_EQ(u.OutFileName(), "/fax.d/noext");
}

// With no output name set, each file writer adds its own upper-case extension to the derived base,
// giving A.PCX, A.TIF, A.BMP and A.DCX beside the input.
TEST(FaxUnpacker, ConvertsUnderTheDefaultOutputName)
{
    TempDir dir;
    TDuzFaxUnpacker u;
    u.SetInFileName(normalFax(dir));
    u.UnpackFileToPcx();
    u.UnpackFileToTiff();
    u.UnpackFileToBmp();
    u.UnpackFileToDcx();
    for (const char* name : {"A.PCX", "A.TIF", "A.BMP", "A.DCX"})
        EXPECT_TRUE(std::filesystem::exists(dir.path(name))) << name;
    // An output name with an extension is used as it is.
    u.SetOutFileName(dir.path("B.GIF"));
    u.UnpackPageToPcx(1);
    EXPECT_TRUE(std::filesystem::exists(dir.path("B.GIF")));
}

// The page is 1728 by 100 stored lines: double height gives 200 rows, half width gives 864
// columns, and a horizontal divisor of 2 only halves the width when scaling is on.
TEST(FaxUnpacker, ProportionsAndScaling)
{
    TempDir dir;
    TDuzFaxUnpacker u;
    u.SetInFileName(normalFax(dir));
    struct Case {
        const char* name;
        TAutoScaleMode mode;
        bool scaling;
        unsigned hdiv;
        unsigned wantWidth, wantHeight;
    } cases[] = {
        {"double height", asDoubleHeight, false, 1, 1728, 200},
        {"half width", asHalfWidth, false, 1, 864, 100},
        {"as decoded", asNone, false, 1, 1728, 100},
        {"factors without scaling", asNone, false, 2, 1728, 100},
        {"scaling, half as wide", asNone, true, 2, 864, 100},
    };
    // The unpacker is reused, so each case sets the mode, the scaling and the divisor, and none of
    // them carries over from the case before.
    for (const Case& c : cases) {
        u.SetAutoScaleMode(c.mode);
        u.SetScaling(c.scaling);
        u.SetHorizDiv(c.hdiv);
        const auto bm = u.UnpackPageToBitmap(1);
        ASSERT_NE(bm, nullptr) << c.name;
        EXPECT_EQ(bm->width(), c.wantWidth) << c.name;
        EXPECT_EQ(bm->height(), c.wantHeight) << c.name;
        EXPECT_FALSE(bm->pixel(0, 0)) << c.name << ": inverted, black is 0";
    }
    // The stored page is normal resolution and normal width, so the fax properties report
    // frNormal, fwNormal and one page.
    EXPECT_EQ(u.FaxResolution(), frNormal);
    EXPECT_EQ(u.FaxWidth(), fwNormal);
    EXPECT_EQ(u.NumPages(), 1);
}

TEST(FaxUnpacker, FailuresBecomeExceptions)
{
    TempDir dir;
    TDuzFaxUnpacker u;
    // A hundred bytes of 'x' have no APF header: NumPages raises EFaxBadFormat and IsAnAPFFile
    // says no.
    u.SetInFileName(dir.write("not.apf", Bytes(100, 'x')));
    EXPECT_THROW(u.NumPages(), EFaxBadFormat);
    EXPECT_FALSE(TDuzFaxUnpacker::IsAnAPFFile(u.InFileName()));

    u.SetInFileName(normalFax(dir));
    // Compressing runs of 10 blank lines into 20 is refused with EBadArgument; compression is then
    // switched off so the later calls are not refused for the same reason.
    u.SetWhitespaceCompression(true);
    u.SetWhitespaceFrom(10);
    u.SetWhitespaceTo(20);
    EXPECT_THROW(u.UnpackFile(), EBadArgument);
    u.SetWhitespaceCompression(false);

    // A missing input surfaces as EInOutError with code 2 and the text "File not found", not as an
    // EDuzException.
    u.SetInFileName(dir.path("missing.apf"));
    try {
        u.UnpackFileToBmp();
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 2);
        EXPECT_EQ(e.Message, "File not found");
    }

    // While loading its stored settings the component raises nothing.
    u.SetLoading(true);
    EXPECT_NO_THROW(u.UnpackFile());
    // The input is still the missing file, so with loading on NumPages reports 0 instead of
    // raising.
    EXPECT_EQ(u.NumPages(), 0);
}

TEST(FaxUnpacker, BmpTallerThanTheLimitLeavesNoFile)
{
    TempDir dir;
    TDuzFaxUnpacker u;
    // Under the default double-height mode the 16400 stored lines become 32800 rows, which is past
    // the BMP writer's limit.
    u.SetInFileName(normalFax(dir, 16400)); // doubled: 32800 rows
    try {
        u.UnpackFileToBmp();
        ADD_FAILURE() << "no exception";
    } catch (const EDuzException& e) {
        EXPECT_EQ(e.ErrorCode, ecBmpTooTall);
    }
    // The writer raised ecBmpTooTall and left no A.BMP behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path("A.BMP")));
}

TEST(FaxUnpacker, EventsAndAbort)
{
    TempDir dir;
    TDuzFaxUnpacker u;
    u.SetInFileName(normalFax(dir, 40));
    // asNone keeps the 40 stored lines, so exactly 40 line calls are expected, not 80.
    u.SetAutoScaleMode(asNone);
    int starting = 0, lines = 0, ending = 0;
    // OnOutputLine is called once with the start flag and page 0, then once per line with page 1
    // and 216 bytes (1728 pixels at 8 per byte), then once with the end flag.
    u.OnOutputLine = [&](TComponent* sender, bool s, bool e, const std::uint8_t*, int len, int page) {
        EXPECT_EQ(sender, &u);
        EXPECT_EQ(page, s ? 0 : 1);
        starting += s;
        ending += e;
        if (!s && !e) {
            EXPECT_EQ(len, 216);
            ++lines;
        }
    };
    int statusCalls = 0;
    // Each status report names the input file, and its done count never passes its total.
    u.OnStatus = [&](TComponent*, const std::string& name, int, int done, int total) {
        EXPECT_EQ(name, u.InFileName());
        EXPECT_LE(done, total);
        ++statusCalls;
    };
    u.UnpackFile();
    EXPECT_EQ(starting, 1);
    EXPECT_EQ(lines, 40);
    EXPECT_EQ(ending, 1);
    EXPECT_GT(statusCalls, 0);

    // A handler that raises stops the decode; the exception comes back as
    // the class of its code.
    u.OnOutputLine = [&](TComponent*, bool s, bool, const std::uint8_t*, int, int) {
        if (!s)
            throw EFaxBadFormat(-8001);
    };
    EXPECT_THROW(u.UnpackFile(), EFaxBadFormat);
    // Any other exception from a handler comes back as an EDuzException with code -9999.
    u.OnOutputLine = [&](TComponent*, bool s, bool, const std::uint8_t*, int, int) {
        if (!s)
            throw std::runtime_error("handler failed");
    };
    try {
        u.UnpackFile();
        ADD_FAILURE() << "no exception";
    } catch (const EDuzException& e) {
        EXPECT_EQ(e.ErrorCode, -9999);
    }

    // uoAbort from a handler stops the running decode; the next operation
    // starts without it.
    lines = 0;
    // Adding uoAbort on the third line stops this decode, so fewer than 40 lines arrive.
    u.OnOutputLine = [&](TComponent*, bool s, bool e, const std::uint8_t*, int, int) {
        if (!s && !e && ++lines == 3)
            u.SetOptions(u.Options() + uoAbort);
    };
    u.UnpackFile();
    EXPECT_LT(lines, 40);
    // The counter is reset so that only the next run's lines are counted.
    lines = 0;
    u.OnOutputLine = [&](TComponent*, bool s, bool e, const std::uint8_t*, int, int) {
        lines += !s && !e;
    };
    u.UnpackFile();
    EXPECT_EQ(lines, 40);
}

// Every writer, every way it can fail: the input and an existing file of
// the output's name come through untouched, and no temporary file is left.
TEST(FaxUnpacker, FailuresLeaveTheInputAndAnExistingOutputAlone)
{
    struct Op {
        const char* name;
        const char* ext;
        void (*run)(TDuzFaxUnpacker&);
    } ops[] = {
        {"BMP page", "bmp", [](TDuzFaxUnpacker& u) { u.UnpackPageToBmp(1); }},
        {"BMP file", "bmp", [](TDuzFaxUnpacker& u) { u.UnpackFileToBmp(); }},
        {"TIFF page", "tif", [](TDuzFaxUnpacker& u) { u.UnpackPageToTiff(1); }},
        {"TIFF file", "tif", [](TDuzFaxUnpacker& u) { u.UnpackFileToTiff(); }},
        {"PCX page", "pcx", [](TDuzFaxUnpacker& u) { u.UnpackPageToPcx(1); }},
        {"PCX file", "pcx", [](TDuzFaxUnpacker& u) { u.UnpackFileToPcx(); }},
        {"DCX page", "dcx", [](TDuzFaxUnpacker& u) { u.UnpackPageToDcx(1); }},
        {"DCX file", "dcx", [](TDuzFaxUnpacker& u) { u.UnpackFileToDcx(); }},
        {"PNG page", "png", [](TDuzFaxUnpacker& u) { u.UnpackPageToPng(1); }},
        {"PNG file", "png", [](TDuzFaxUnpacker& u) { u.UnpackFileToPng(); }},
        {"PNG a file a page", "png",
         [](TDuzFaxUnpacker& u) { u.UnpackFileToPageFiles(kfx::exporting::PageFileFormat::Png, "png"); }},
        {"PDF", "pdf", [](TDuzFaxUnpacker& u) { u.UnpackFileToPdf(); }},
        {"fax TIFF", "tif", [](TDuzFaxUnpacker& u) { u.UnpackFileToFaxTiff(); }},
    };
    // OutputIsInput points the output at the input, Damaged cuts the input, DiskFull caps the file
    // size at 4000 bytes, and the two StatusRaises modes throw from the status handler on one
    // thread or with the default threading.
    enum Mode { OutputIsInput, Damaged, DiskFull, StatusRaises, StatusRaisesThreaded };
    // Noise: every output is tens of kilobytes.
    std::vector<RasterPage> pages(2, RasterPage(1728, 300));
    // A fixed seed makes every run write the same noise; each byte is the top byte of the
    // generator's state.
    std::uint32_t x = 12345;
    for (RasterPage& p : pages)
        for (std::uint8_t& b : p.bits)
            b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    const Bytes good = kfx::buildApfFile(pages);
    Bytes damaged = good;
    damaged.resize(damaged.size() / 4); // page 1 cut short
    for (const Op& op : ops) {
        for (const Mode mode : {OutputIsInput, Damaged, DiskFull, StatusRaises, StatusRaisesThreaded}) {
            TempDir dir;
            const Bytes& input = mode == Damaged ? damaged : good;
            const std::string in = dir.write("A.apf", input);
            // Unless it is the input, the output is pre-filled with three 'o' bytes, which every
            // failure must leave as they are.
            const std::string out = mode == OutputIsInput ? in : dir.write(std::string("out.") + op.ext, Bytes(3, 'o'));
            TDuzFaxUnpacker u;
            u.SetInFileName(in);
            u.SetOutFileName(out);
            // Unwatched, and with threads, the writers decode ahead on other threads.
            u.SetThreads(mode == StatusRaises ? 1 : 0);
            int calls = 0;
            if (mode == StatusRaises || mode == StatusRaisesThreaded)
                u.OnStatus = [&calls](TComponent*, const std::string&, int, int, int) {
                    // Calls are counted over the whole operation; the test expects the throw on
                    // the 20000th to happen, since raised must be true in every mode.
                    if (++calls == 20000)
                        throw std::runtime_error("stop");
                };
            int code = 0;
            bool raised = false;
            {
                // The limit is held only within this block, around op.run, and not while the files
                // are read back below.
                const std::optional<FileSizeLimit> limit =
                    mode == DiskFull ? std::optional<FileSizeLimit>(std::in_place, 4000) : std::nullopt;
                try {
                    op.run(u);
                } catch (const EDuzException& e) {
                    raised = true;
                    code = e.ErrorCode;
                } catch (const EInOutError& e) {
                    raised = true;
                    // EInOutError codes are negated so both kinds of error share one code: a full
                    // disk, I/O error 101, is checked as -101.
                    code = -e.ErrorCode;
                } catch (const std::exception&) {
                    raised = true;
                }
            }
            const std::string what = std::string(op.name) + ", mode " + std::to_string(mode);
            EXPECT_TRUE(raised) << what;
            if (mode == OutputIsInput) {
                // An output that is the input is refused with ecOutputIsInput, and the input below
                // must still be unchanged.
                EXPECT_EQ(code, ecOutputIsInput) << what;
            } else {
                EXPECT_EQ(readFile(out), Bytes(3, 'o')) << what;
            }
            if (mode == DiskFull) {
                EXPECT_EQ(code, -101) << what;
            }
            EXPECT_EQ(readFile(in), input) << what;
            // Only A.apf and the pre-filled output remain, one file when they are the same, so no
            // temporary file is left over.
            EXPECT_EQ(filesIn(dir), mode == OutputIsInput ? 1u : 2u) << what;
        }
    }
}

// The status reports name the file of the operation, also when the name
// before was as long (its memory reused).
TEST(FaxUnpacker, StatusNamesTheFileOfTheOperation)
{
    TempDir dir;
    const std::string a = dir.write("a.apf", kfx::buildApfFile({RasterPage(1728, 30)}));
    // b.apf has a path as long as a.apf's, so a stale name left from the first operation could not
    // show itself by its length.
    const std::string b = dir.write("b.apf", kfx::buildApfFile({RasterPage(1728, 30)}));
    TDuzFaxUnpacker u;
    std::set<std::string> names;
    u.OnStatus = [&](TComponent*, const std::string& name, int, int, int) { names.insert(name); };
    u.SetInFileName(a);
    u.UnpackFile();
    EXPECT_EQ(names, std::set<std::string>{a});
    names.clear();
    u.SetInFileName(b);
    u.UnpackFile();
    EXPECT_EQ(names, std::set<std::string>{b});
}

// Progress page by page: the formats that are written page after page
// report each page as it is done, the others once when done; a failed
// operation reports no end.
TEST(FaxUnpacker, PageDoneReportsPagesAsTheyAreDone)
{
    TempDir dir;
    // Three pages of 30, 40 and 50 lines; each report is (page, pages done, page count).
    const std::string fax = dir.write("three.apf", kfx::buildApfFile({RasterPage(1728, 30), RasterPage(1728, 40),
                                                                      RasterPage(1728, 50)}));
    using Report = std::tuple<int, int, int>;
    struct Case {
        const char* name;
        std::function<void(TDuzFaxUnpacker&)> convert;
        std::vector<Report> want;
    } cases[] = {
        {"dcx", [](TDuzFaxUnpacker& u) { u.UnpackFileToDcx(); }, {{1, 1, 3}, {2, 2, 3}, {3, 3, 3}}},
        {"dcx on one thread", [](TDuzFaxUnpacker& u) { u.SetThreads(1); u.UnpackFileToDcx(); },
         {{1, 1, 3}, {2, 2, 3}, {3, 3, 3}}},
        {"pdf", [](TDuzFaxUnpacker& u) { u.UnpackFileToPdf(); }, {{1, 1, 3}, {2, 2, 3}, {3, 3, 3}}},
        {"bmp", [](TDuzFaxUnpacker& u) { u.UnpackFileToBmp(); }, {{3, 3, 3}}},
        {"page 2 to pcx", [](TDuzFaxUnpacker& u) { u.UnpackPageToPcx(2); }, {{2, 1, 1}}},
    };
    for (const Case& c : cases) {
        TDuzFaxUnpacker u;
        // SetOptions({}) clears every option, including the default uoYield.
        u.SetOptions({});
        u.SetInFileName(fax);
        u.SetOutFileName(dir.path("out"));
        std::vector<Report> got;
        u.OnPageDone = [&](TComponent* sender, int page, int done, int count) {
            EXPECT_EQ(sender, &u);
            got.emplace_back(page, done, count);
        };
        // DCX and PDF report each page as it is written; BMP reports once, after all three pages;
        // a single page 2 to PCX reports as page 2, the first of one.
        c.convert(u);
        EXPECT_EQ(got, c.want) << c.name;
    }
    // An input with no fax header must fail before any page is done, so no page report is made.
    TDuzFaxUnpacker failing;
    failing.SetInFileName(dir.write("bad.apf", Bytes(100, 'x')));
    int calls = 0;
    failing.OnPageDone = [&](TComponent*, int, int, int) { ++calls; };
    EXPECT_THROW(failing.UnpackFileToBmp(), EDuzException);
    EXPECT_EQ(calls, 0);
}

// A DCX file is made along one of four paths: pages decoded ahead on other
// threads, or on this one, when nothing watches; page after page with a
// writer thread, or without, when the status is watched. Each input has one
// result whichever runs: the first failure in page order.
TEST(FaxUnpacker, DcxResultsDoNotDependOnThePath)
{
    TempDir dir;
    // Dense lines: an EOL and a white make-up code of 1728 each.
    auto denseLines = [](unsigned lines) {
        StreamBuilder b;
        for (unsigned i = 0; i < lines; ++i)
            b.eol().bits("010011011");
        return b.take();
    };
    const Bytes small = kfx::encodePageData(RasterPage(1728, 20), kfx::PageLayout::Chunked);
    RasterPage noise(1728, 400);
    std::uint32_t x = 7;
    for (std::uint8_t& b : noise.bits)
        b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    const Bytes large = kfx::encodePageData(noise, kfx::PageLayout::Chunked);
    // Chunked data that ends inside a chunk: on the last page, the file
    // ends first (-100).
    auto cut = [](Bytes data) {
        Bytes c = chunked(data, 4000);
        // Drops 100 bytes, or half the data when that is smaller, so the data ends inside a chunk.
        c.resize(c.size() - std::min<std::size_t>(100, c.size() / 2));
        return c;
    };
    const Bytes broken = cut(StreamBuilder().eol().line(1728).eol().line(1728).take());
    const Bytes tall = cut(denseLines(70000)); // too tall, and cut off later
    struct Case {
        const char* name;
        std::vector<RawPage> pages;
        rlim_t fileLimit;
        // A limit of 4100 + 20000 bytes lets the first page through and fills the disk on page 2,
        // so -101 must win over the failures on page 3; with no limit, the too-tall page 2 wins
        // over the broken page 3.
        int want;
    } cases[] = {
        {"a page too tall, cut off after the limit", {{pfChunked, small}, {pfChunked, tall}}, RLIM_INFINITY,
         ecPcxTooLarge},
        {"a full disk on page 2, page 3 broken", {{pfChunked, small}, {pfChunked, large}, {pfChunked, broken}},
         4100 + 20000, -101},
        {"a full disk on page 2, page 3 too tall", {{pfChunked, small}, {pfChunked, large}, {pfChunked, tall}},
         4100 + 20000, -101},
        {"page 2 too tall, page 3 broken", {{pfChunked, small}, {pfChunked, tall}, {pfChunked, broken}},
         RLIM_INFINITY, ecPcxTooLarge},
    };
    for (const Case& c : cases) {
        // in.apf is rewritten for each case and then converted along all four paths: watched or
        // not, with threads 0 or 1.
        const std::string in = dir.write("in.apf", apfFile(c.pages));
        for (const bool watched : {false, true}) {
            for (const unsigned threads : {0u, 1u}) {
                const std::string what =
                    std::string(c.name) + (watched ? ", watched" : "") + ", threads " + std::to_string(threads);
                TDuzFaxUnpacker u;
                u.SetInFileName(in);
                u.SetOutFileName(dir.path("out.dcx"));
                u.SetThreads(threads);
                u.SetOptions({});
                // An empty handler is enough for the status to count as watched.
                if (watched)
                    u.OnStatus = [](TComponent*, const std::string&, int, int, int) {};
                int code = 0;
                {
                    const FileSizeLimit limit(c.fileLimit);
                    // The case's file-size limit must take effect, or a full-disk case would not
                    // fail where it is meant to.
                    ASSERT_TRUE(limit.set());
                    try {
                        u.UnpackFileToDcx();
                    } catch (const EDuzException& e) {
                        code = e.ErrorCode;
                    } catch (const EInOutError& e) {
                        code = -e.ErrorCode;
                    }
                }
                EXPECT_EQ(code, c.want) << what;
                // Only in.apf is left: a failed conversion leaves no out.dcx.
                EXPECT_EQ(filesIn(dir), 1u) << what;
            }
        }
    }
}

} // namespace
