/*
 * Tests the image writers at the byte level: output-name rules, the PCX and PackBits row coders
 * against hand-worked codings and a plain reference rule, BMP, TIFF, PCX and DCX headers, and size
 * limits. Each test builds either a store with fillStore or a fax file with buildApfFile or
 * apfFile inside a TempDir, runs one writer through an Unpacker, then reads fields back with le16
 * and le32. Failure tests check the returned code, that filesIn counts only the inputs, and, in
 * several, that StoreBits() is null afterwards, so the writer has released the store whether it
 * succeeded or not.
 */
#include "export_support.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <random>
#include <sys/resource.h>

namespace {

using namespace kfx::test;
using kfx::RasterPage;

// Formats n bytes as upper-case two-digit hex, spaced but with no leading space: {0x42, 0x4D}
// gives "42 4D", and n of 0 gives "". buf holds a space, two digits and the terminator.
std::string hex(const std::uint8_t* p, std::size_t n)
{
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        s += buf;
    }
    return s;
}

// The cases pin the rules: an empty output takes the input's path, a dot in a directory does not
// count as an extension, an existing extension is kept, and a trailing bare dot takes the new
// extension ("/out/x." becomes "/out/x.BMP").
TEST(OutputName, Rules)
{
    struct Case {
        std::string out, in, want;
    } cases[] = {
        {"/out/x", "/fax/a.apf", "/out/x.BMP"},
        {"", "/fax/A.APF", "/fax/A.BMP"},
        {"/out/x.dib", "/fax/a.apf", "/out/x.dib"},
        {"/out.d/x", "/fax/a.apf", "/out.d/x.BMP"},
        {"/out/x.", "/fax/a.apf", "/out/x.BMP"},
        {"", "/fax.d/a", "/fax.d/a.BMP"},
        {"x", "", "x.BMP"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(upOutputName(c.out, c.in, "BMP"), c.want) << "'" << c.out << "', '" << c.in << "'";
}

// Bytes are inverted before coding and runs stop at 63. So 216 white bytes become FF each, three
// runs of 63 (FF FF) and one of 27 (DB = C0 + 27, then FF). A lone 3F inverts to C0, which would
// read as a count, so it gets C1 first; a lone 40 inverts to BF and is written bare.
TEST(PcxEncodeLine, RowCodings)
{
    struct Case {
        const char* name;
        Bytes row;
        std::string want;
    } cases[] = {
        {"216 white bytes", Bytes(216, 0x00), "FF FF FF FF FF FF DB FF"},
        {"single 3F", {0x3F}, "C1 C0"},
        {"single 40", {0x40}, "BF"},
        {"two black bytes", {0xFF, 0xFF}, "C2 00"},
        {"64 equal bytes", Bytes(64, 0x0F), "FF F0 C1 F0"},
    };
    for (const Case& c : cases) {
        TPcxWork work;
        // Twice the row is the most a coding can take, every byte with its own count byte.
        work.Coded.resize(2 * c.row.size());
        upPcxEncodeLine(work, c.row.data(), static_cast<unsigned>(c.row.size()));
        EXPECT_EQ(hex(work.Coded.data(), work.CodedLen), c.want) << c.name;
    }
    // Bytes 00 and 01 in turn invert to FF and FE, both at least C0, so each single byte needs a
    // count: 216 bytes code to exactly 432, filling the buffer.
    Bytes alternating(216);
    for (std::size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = static_cast<std::uint8_t>(i & 1);
    TPcxWork work;
    work.Coded.resize(432);
    upPcxEncodeLine(work, alternating.data(), 216);
    EXPECT_EQ(work.CodedLen, 432u);
}

// Rows of every width up to a few words, and the widest, with runs of every
// length, coded as the plain run-by-run rule codes them.
TEST(PcxEncodeLine, MatchesThePlainRuleOnRandomRows)
{
    // Reference coder: the longest run of one byte up to 63, the count byte C0 + run whenever the
    // run is longer than one or the inverted value is C0 or above, then the inverted value.
    auto plain = [](const Bytes& row) {
        Bytes out;
        for (std::size_t i = 0; i < row.size();) {
            std::size_t run = 1;
            while (i + run < row.size() && run < 63 && row[i + run] == row[i])
                ++run;
            const auto v = static_cast<std::uint8_t>(row[i] ^ 0xFF);
            if (run >= 2 || v >= 0xC0)
                out.push_back(static_cast<std::uint8_t>(0xC0 + run));
            out.push_back(v);
            i += run;
        }
        return out;
    };
    std::mt19937 random(7);
    std::vector<unsigned> widths;
    for (unsigned w = 1; w <= 200; ++w)
        widths.push_back(w);
    widths.push_back(kPcxMaxRowBytes);
    for (unsigned w : widths) {
        for (int k = 0; k < 20; ++k) {
            // Runs of random length from a few byte values.
            Bytes row(w);
            // Each row picks its own longest run, from 1 to 140, so runs cross the 63 cap as well
            // as stopping short of it.
            const unsigned longest = 1 + random() % 140;
            for (unsigned i = 0; i < w;) {
                // 00 and FF invert to FF and 00; 3F inverts to C0, the first value needing a
                // count, and 40 to BF, the last that does not.
                const auto b = static_cast<std::uint8_t>(std::array{0x00, 0xFF, 0x3F, 0x40, 0xC3}[random() % 5]);
                for (unsigned n = 1 + random() % longest; n > 0 && i < w; --n)
                    row[i++] = b;
            }
            TPcxWork work;
            work.Coded.resize(2 * w);
            upPcxEncodeLine(work, row.data(), w);
            ASSERT_EQ(Bytes(work.Coded.begin(), work.Coded.begin() + work.CodedLen), plain(row)) << "width " << w;
        }
    }
}

// Expected codings follow PackBits: a header byte n from 00 to 7F copies n + 1 literal bytes, and
// a negative n repeats the next byte 1 - n times. 216 zeros are 81 00 (128) plus A9 00 (88). Two
// equal bytes already form a repeat (FF 01). 129 equal bytes are 128 repeated plus one literal,
// and 130 distinct bytes are a literal of 128 (7F) and a literal of 2 (01).
TEST(PackBitsLine, RowCodings)
{
    Bytes noRepeats(130);
    for (std::size_t i = 0; i < noRepeats.size(); ++i)
        noRepeats[i] = static_cast<std::uint8_t>(i);
    std::string wantNoRepeats = "7F " + hex(noRepeats.data(), 128) + " 01 80 81";
    struct Case {
        const char* name;
        Bytes row;
        std::string want;
    } cases[] = {
        {"216 white bytes", Bytes(216, 0x00), "81 00 A9 00"},
        {"01 02 03", {1, 2, 3}, "02 01 02 03"},
        {"01 01", {1, 1}, "FF 01"},
        {"01 02 02 03", {1, 2, 2, 3}, "00 01 FF 02 00 03"},
        {"one byte", {9}, "00 09"},
        {"129 equal", Bytes(129, 0xAB), "81 AB 00 AB"},
        {"130 different", noRepeats, wantNoRepeats},
        {"empty", {}, ""},
    };
    for (const Case& c : cases) {
        // Room for one header byte per data byte plus slack, so even a short row has space.
        Bytes out(2 * c.row.size() + 2);
        const unsigned n = upPackBitsLine(c.row.data(), static_cast<unsigned>(c.row.size()), out.data());
        EXPECT_EQ(hex(out.data(), n), c.want) << c.name;
    }
}

// A store 214 bytes wide is padded to 216-byte file rows, a multiple of four. The file is 62
// header and palette bytes plus 3 rows. The height is positive, so rows run bottom-up. Palette
// entry 0 is black and entry 1 white, and store bits are inverted, so the store's 0x01 becomes FE
// and 0x80 becomes 7F; pad bytes are written as FF.
TEST(BmpWriter, HeadersAndBottomUpRows)
{
    TempDir dir;
    Unpacker u;
    fillStore(*u, 214, 3);
    u->StoreHandle[0] = 0x80;           // first pixel of the first line
    u->StoreHandle[2 * 214 + 213] = 0x01; // last pixel of the last line
    const std::string out = dir.path("p.bmp");
    ASSERT_EQ(upStoreToBmp(*u, "", out.c_str()), 0);
    EXPECT_EQ(u->StoreBits(), nullptr);
    const Bytes b = readFile(out);
    ASSERT_EQ(b.size(), 62u + 216 * 3);
    EXPECT_EQ(hex(b.data(), 2), "42 4D");
    EXPECT_EQ(le32(b, 2), 62u + 216 * 3);
    EXPECT_EQ(le32(b, 10), 62u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(le32(b, 18), 214u * 8);
    EXPECT_EQ(le32(b, 22), 3u);
    EXPECT_EQ(le16(b, 26), 1u);
    EXPECT_EQ(le16(b, 28), 1u);
    EXPECT_EQ(hex(&b[54], 8), "00 00 00 00 FF FF FF 00");
    // File row 0 is the last line: its last data byte inverted, then two pad bytes.
    EXPECT_EQ(hex(&b[62 + 212], 4), "FF FE FF FF");
    // The last file row is the first line.
    EXPECT_EQ(b[62 + 2 * 216], 0x7F);
    EXPECT_EQ(hex(&b[62 + 216], 216), hex(Bytes(216, 0xFF).data(), 216));
}

// 32767 rows is the tallest that is written; one row more returns ecBmpTooTall, creates no file
// and still releases the store.
TEST(BmpWriter, HeightLimit)
{
    for (unsigned rows : {32767u, 32768u}) {
        TempDir dir;
        Unpacker u;
        fillStore(*u, 2, rows);
        const std::string out = dir.path("tall.bmp");
        const int result = upStoreToBmp(*u, "", out.c_str());
        EXPECT_EQ(result, rows == 32767 ? 0 : ecBmpTooTall) << rows;
        EXPECT_EQ(std::filesystem::exists(out), rows == 32767) << rows;
        EXPECT_EQ(u->StoreBits(), nullptr) << rows;
    }
}

TEST(TiffWriter, HeaderAndStrip)
{
    TempDir dir;
    Unpacker u;
    fillStore(*u, 216, 1100);
    u->StoreHandle[5] = 0xF0;
    const std::string out = dir.path("p.tif");
    ASSERT_EQ(upStoreToTiff(*u, "", out.c_str()), 0);
    const Bytes b = readFile(out);
    // Directory entries are 12 bytes from offset 10, so the nine end at 118. The zero there ends
    // the chain of directories, and the strip starts at 122, as the value read at 90 says.
    EXPECT_EQ(hex(b.data(), 10), "49 49 2A 00 08 00 00 00 09 00");
    EXPECT_EQ(le16(b, 30), 1728u);
    EXPECT_EQ(le16(b, 42), 1100u);
    EXPECT_EQ(le32(b, 90), 122u);
    EXPECT_EQ(le32(b, 102), 1100u);
    EXPECT_EQ(le32(b, 114), b.size() - 122);
    EXPECT_EQ(le32(b, 118), 0u);
    // Row 0: 00 x5, F0, 00 x210; then 1099 rows of "81 00 A9 00".
    EXPECT_EQ(hex(&b[122], 8), "FC 00 00 F0 81 00 AF 00");
    EXPECT_EQ(b.size(), 122u + 8 + 1099 * 4);
}

TEST(PcxWriter, Header)
{
    TempDir dir;
    Unpacker u;
    fillStore(*u, 216, 1100);
    const std::string out = dir.path("p.pcx");
    ASSERT_EQ(upStoreToPcx(*u, "", out.c_str()), 0);
    const Bytes b = readFile(out);
    // Header bytes 0A 02 01 01, then the last pixel column (1727) and last row (1099) counted from
    // zero, one plane, and 216 bytes per row. Each white row codes to 8 bytes, as in
    // PcxEncodeLine, and nothing follows the rows.
    EXPECT_EQ(hex(b.data(), 4), "0A 02 01 01");
    EXPECT_EQ(le16(b, 8), 1727u);
    EXPECT_EQ(le16(b, 10), 1099u);
    EXPECT_EQ(b[65], 1);
    EXPECT_EQ(le16(b, 66), 216u);
    EXPECT_EQ(b.size(), 128u + 1100 * 8);
}

TEST(Limits, ImagesAFormatCannotHoldAreRefusedBeforeAnyFile)
{
    struct Case {
        const char* name;
        unsigned width, lines;
        int (*write)(TUnpackFax&, const char*, const char*);
        int want;
    } cases[] = {
        {"pcx rows", 2, 65537, upStoreToPcx, ecPcxTooLarge},
        {"pcx width", 8194, 1, upStoreToPcx, ecPcxTooLarge},
        {"tiff rows", 2, 65536, upStoreToTiff, ecTiffTooLarge},
        {"tiff width", 8192, 1, upStoreToTiff, ecTiffTooLarge},
    };
    // Each writer must find the limit before opening the output, so the directory stays empty, and
    // must still release the store.
    for (const Case& c : cases) {
        TempDir dir;
        Unpacker u;
        fillStore(*u, c.width, c.lines);
        EXPECT_EQ(c.write(*u, "", dir.path("out.img").c_str()), c.want) << c.name;
        EXPECT_EQ(filesIn(dir), 0u) << c.name;
        EXPECT_EQ(u->StoreBits(), nullptr) << c.name;
    }
    // The largest images the formats hold are written.
    TempDir dir;
    Unpacker u;
    // The same Unpacker is refilled, so each write starts from a fresh store.
    fillStore(*u, 8192, 1);
    EXPECT_EQ(upStoreToPcx(*u, "", dir.path("wide.pcx").c_str()), 0);
    fillStore(*u, 2, 65535);
    EXPECT_EQ(upStoreToTiff(*u, "", dir.path("tall.tif").c_str()), 0);
}

// Three pages of 20, 30 and 40 lines, each with a 40 by 5 block moved right and down by its page
// number.
std::vector<RasterPage> threePages()
{
    std::vector<RasterPage> pages;
    for (unsigned i = 0; i < 3; ++i) {
        RasterPage p(1728, 20 + 10 * i);
        p.fillRect(8 * i, i, 40, 5);
        pages.push_back(p);
    }
    return pages;
}

TEST(DcxWriter, PageTable)
{
    TempDir dir;
    const std::string in = dir.write("f.apf", kfx::buildApfFile(threePages()));
    Unpacker u;
    // With an empty output name the file takes the input's name and an upper-case extension,
    // f.DCX.
    ASSERT_EQ(upUnpackFileToDcx(*u, in.c_str(), ""), 0);
    const Bytes b = readFile(dir.path("f.DCX"));
    EXPECT_EQ(le32(b, 0), 987654321u);
    // One magic word and 1024 offset slots take 4 + 4096 bytes, so the first image starts at 4100.
    std::uint32_t offset = 4100;
    for (unsigned page = 1; page <= 3; ++page) {
        EXPECT_EQ(le32(b, 4 * page), offset) << page;
        // Each image is a PCX of its own page's size.
        EXPECT_EQ(b[offset], 0x0A);
        const unsigned width = le16(b, offset + 66);
        const unsigned rows = le16(b, offset + 10) + 1;
        EXPECT_EQ(rows, 20 + 10 * (page - 1)) << page;
        // Walk the coded rows to find where the next image starts.
        std::size_t pos = offset + 128;
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned got = 0; got < width;) {
                const std::uint8_t c = b[pos++];
                if (c >= 0xC0) {
                    got += c - 0xC0;
                    ++pos;
                } else {
                    ++got;
                }
            }
        offset = static_cast<std::uint32_t>(pos);
    }
    // The last image ends the file exactly, and every slot after the third page stays zero.
    EXPECT_EQ(offset, b.size());
    for (unsigned slot = 4; slot <= 1024; ++slot)
        ASSERT_EQ(le32(b, 4 * slot), 0u) << slot;
}

// Nothing to convert: every format says so, and writes nothing.
TEST(Writers, AFaxWithoutPagesIsRefused)
{
    TempDir dir;
    const std::string in = dir.write("f.apf", apfFile({}));
    const std::string out = dir.path("out");
    using Op = int (*)(TUnpackFax&, const char*, const char*);
    const Op whole[] = {upUnpackFileToBmp, upUnpackFileToTiff, upUnpackFileToPcx, upUnpackFileToDcx,
                        upUnpackFileToPdf, upUnpackFileToFaxTiff};
    using PageOp = int (*)(TUnpackFax&, const char*, const char*, unsigned);
    const PageOp pages[] = {upUnpackPageToBmp, upUnpackPageToTiff, upUnpackPageToPcx, upUnpackPageToDcx};
    Unpacker u;
    for (const Op op : whole)
        EXPECT_EQ(op(*u, in.c_str(), out.c_str()), ecNoPages);
    for (const PageOp op : pages)
        EXPECT_EQ(op(*u, in.c_str(), out.c_str(), 1), ecNoPages);
    TMemoryBitmapDesc desc;
    EXPECT_EQ(upUnpackFileToBitmap(*u, in.c_str(), desc, true), ecNoPages);
    // Only the input remains: no format left a file behind.
    EXPECT_EQ(filesIn(dir), 1u);
}

TEST(DcxWriter, MorePagesThanTheTableHoldsAreRefused)
{
    TempDir dir;
    const Bytes page = StreamBuilder().eol().eol().eol().take();
    // 1025 pages, one more than the table's 1024 slots.
    const std::string in = dir.write("f.apf", apfFile(std::vector<RawPage>(1025, {pfHighResolution, page})));
    Unpacker u;
    EXPECT_EQ(upUnpackFileToDcx(*u, in.c_str(), dir.path("out.dcx").c_str()), ecDcxTooManyPages);
    EXPECT_EQ(filesIn(dir), 1u);
}

TEST(Failures, ABadPageMidwayLeavesNoFile)
{
    TempDir dir;
    std::vector<RawPage> pages;
    for (const RasterPage& p : threePages())
        pages.push_back({pfHighResolution | pfChunked, kfx::encodePageData(p, kfx::PageLayout::Chunked)});
    // Page 2 loses its end: its chunks run off the end of the file.
    pages.push_back({pfChunked, chunked(StreamBuilder().eol().white(1728).eol().take(), 50)});
    const std::string in = dir.write("f.apf", apfFile(pages));
    using Op = int (*)(TUnpackFax&, const char*, const char*);
    for (Op op : {Op(upUnpackFileToDcx), Op(upUnpackFileToPcx), Op(upUnpackFileToTiff), Op(upUnpackFileToBmp)}) {
        Unpacker u;
        EXPECT_EQ(op(*u, in.c_str(), dir.path("out.img").c_str()), ecDeviceRead);
        // Only the input remains, even for formats that may already have started writing.
        EXPECT_EQ(filesIn(dir), 1u);
        EXPECT_EQ(u->StoreBits(), nullptr);
    }
}

// Whole-file DCX conversion runs on the caller's thread alone, decodes pages
// ahead on several threads when nothing watches, or decodes on the caller's
// thread and writes on another. Every way gives the same file, counters and
// failures.
TEST(DcxWriter, EveryWayOfDecodingGivesTheSameFileAndCounters)
{
    TempDir dir;
    std::vector<RawPage> pages;
    // Nine good pages; the XOR in the middle round gives bad codes that decoding counts but
    // survives.
    for (int round = 0; round < 3; ++round)
        for (const RasterPage& p : threePages()) {
            Bytes data = kfx::encodePageData(p, kfx::PageLayout::Plain);
            if (round == 1)
                data[data.size() / 2] ^= 0x5A; // bad codes on the pages of the middle round
            pages.push_back({pfHighResolution, data});
        }
    const std::string good = dir.write("good.apf", apfFile(pages));
    // bad.apf is the same nine pages plus a tenth that runs off the file's end.
    pages.push_back({pfChunked, chunked(StreamBuilder().eol().white(1728).eol().take(), 50)});
    const std::string bad = dir.write("bad.apf", apfFile(pages));

    struct Mode {
        const char* name;
        unsigned threads;
        bool watched;
    };
    struct Outcome {
        Bytes file;
        unsigned badCodes;
        std::int32_t bytesUnpacked;
        unsigned curPage;
    };
    // Counts status reports through UserData, so the test can tell that watched runs reported and
    // unwatched runs did not.
    auto statusSeen = [](TUnpackFax& r, const char*, unsigned, std::int32_t, std::int32_t) {
        ++*static_cast<unsigned*>(r.UserData);
    };
    std::vector<Outcome> outcomes;
    for (const Mode& m : {Mode{"one thread", 1, false}, Mode{"three decoders", 3, false},
                          Mode{"watched, written on a thread", 0, true}, Mode{"watched, one thread", 1, true}}) {
        Unpacker u;
        unsigned reports = 0;
        u->UserData = &reports;
        u->Threads = m.threads;
        if (m.watched)
            upSetStatusCallback(*u, statusSeen);
        ASSERT_EQ(upUnpackFileToDcx(*u, good.c_str(), dir.path("out.dcx").c_str()), 0) << m.name;
        EXPECT_EQ(m.watched, reports > 0) << m.name;
        outcomes.push_back({readFile(dir.path("out.dcx")), u->BadCodes, u->BytesUnpacked, u->CurPage});
        EXPECT_EQ(u->StoreBits(), nullptr) << m.name;
        // Removed so that after the failing run the directory holds only good.apf and bad.apf.
        std::remove(dir.path("out.dcx").c_str());

        EXPECT_EQ(upUnpackFileToDcx(*u, bad.c_str(), dir.path("out.dcx").c_str()), ecDeviceRead) << m.name;
        EXPECT_EQ(filesIn(dir), 2u) << m.name;
        // CurPage reaches the tenth, failing page in every mode.
        EXPECT_EQ(u->CurPage, 10u) << m.name;
    }
    EXPECT_GT(outcomes[0].badCodes, 0u);
    EXPECT_EQ(outcomes[0].curPage, 9u);
    // Every mode must match the single-threaded run byte for byte, and in its counters too.
    for (std::size_t i = 1; i < outcomes.size(); ++i) {
        EXPECT_TRUE(outcomes[i].file == outcomes[0].file) << i;
        EXPECT_EQ(outcomes[i].badCodes, outcomes[0].badCodes) << i;
        EXPECT_EQ(outcomes[i].bytesUnpacked, outcomes[0].bytesUnpacked) << i;
        EXPECT_EQ(outcomes[i].curPage, outcomes[0].curPage) << i;
    }
}

// A page taller than PCX holds is refused whichever way the pages decode.
TEST(DcxWriter, APageTallerThanPcxHoldsIsRefused)
{
    TempDir dir;
    StreamBuilder tall;
    // One line more than kPcxMaxRows, on the second page, so the refusal comes only after page 1
    // has decoded.
    for (unsigned line = 0; line < kPcxMaxRows + 1; ++line)
        tall.eol().white(1728);
    const Bytes first = StreamBuilder().eol().white(1728).eol().eol().eol().take();
    const std::string in = dir.write("f.apf", apfFile({{pfHighResolution, first},
                                                       {pfHighResolution, tall.eol().eol().eol().take()}}));
    for (unsigned threads : {1u, 2u}) {
        Unpacker u;
        u->Threads = threads;
        EXPECT_EQ(upUnpackFileToDcx(*u, in.c_str(), dir.path("out.dcx").c_str()), ecPcxTooLarge) << threads;
        EXPECT_EQ(filesIn(dir), 1u) << threads;
    }
}

TEST(Failures, AFullDiskLeavesNoFile)
{
    TempDir dir;
    RasterPage page(1728, 2000);
    // Dots every third pixel on every other line keep runs short, so the run-length formats cannot
    // shrink the page under the limit.
    for (unsigned y = 0; y < 2000; y += 2)
        for (unsigned x = y % 4; x < 1728; x += 3)
            page.setPixel(x, y);
    const std::string in = dir.write("f.apf", kfx::buildApfFile({page}));
    using Op = int (*)(TUnpackFax&, const char*, const char*);
    std::vector<int> results;
    for (Op op : {Op(upUnpackFileToDcx), Op(upUnpackFileToPcx), Op(upUnpackFileToTiff), Op(upUnpackFileToBmp),
                  Op(upUnpackFileToPng)}) {
        Unpacker u;
        // Below every output (PNG compresses the page's pattern to a few
        // kilobytes).
        const FileSizeLimit limit(op == Op(upUnpackFileToPng) ? 2000 : 200000);
        results.push_back(op(*u, in.c_str(), dir.path("out.img").c_str()));
    }
    // Every writer must give the same code, -101, when the limit stops a write.
    for (int r : results)
        EXPECT_EQ(r, -101);
    EXPECT_EQ(filesIn(dir), 1u);
}

} // namespace

namespace {

TEST(EmptyStore, ImagesWithoutRowsAreOneWhiteRow)
{
    // BMP and PCX readers refuse an image of no rows: a page without lines
    // is one white row of the page's width, read back by netpbm. TIFF keeps
    // its image of no strips.
    struct Case {
        int (*write)(TUnpackFax&, const char*, const char*);
        const char* reader; // netpbm's reader, or none
        std::size_t size;
    } cases[] = {{upStoreToBmp, "bmptopnm", 62 + 216}, {upStoreToPcx, "pcxtoppm", 0}, {upStoreToTiff, nullptr, 122}};
    for (const Case& c : cases) {
        kfx::test::TempDir dir;
        kfx::test::Unpacker u;
        // A store of no lines, only one byte wide.
        u->StoreLines = 0;
        u->StoreWidth = 1;
        const std::string out = dir.path("empty.img");
        ASSERT_EQ(c.write(*u, "", out.c_str()), 0);
        const kfx::test::Bytes b = kfx::test::readFile(out);
        // A size of 0 means the PCX size is not checked.
        if (c.size != 0) {
            EXPECT_EQ(b.size(), c.size);
        }
        if (!c.reader) {
            // TIFF's 122 bytes are the header and directory alone, with a strip byte count of
            // zero.
            EXPECT_EQ(kfx::test::le32(b, 114), 0u); // no strip bytes
            continue;
        }
        const std::string read = std::string(c.reader) + " " + out + " 2>/dev/null";
        // netpbm must see one row 1728 pixels wide, although the store is one byte wide, and a
        // normalized mean of 1 means that row is all white.
        EXPECT_NE(kfx::test::runCommand(read + " | pamfile").out.find("1728 by 1"), std::string::npos) << c.reader;
        EXPECT_EQ(kfx::test::runCommand(read + " | pamsumm -mean -normalize -brief").out, "1.000000\n") << c.reader;
    }
}

} // namespace
