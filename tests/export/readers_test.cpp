// Our BMP, PCX, DCX and TIFF files read back by netpbm's independent readers
// must give the pixels of the page store they were written from.
#include "export_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

using namespace kfx::test;
using kfx::RasterPage;

struct Pbm {
    unsigned width = 0, height = 0;
    Bytes bits; // rows of (width + 7) / 8 bytes, 1 = black
};

// Runs `tool FILE | pnmtopnm -plain`-free: converts to raw PBM and reads it.
Pbm readWith(const std::string& tool, const std::string& file, const TempDir& dir)
{
    const std::string pbm = dir.path("read.pbm");
    const std::string cmd =
        tool + " '" + file + "' 2>/dev/null | ppmtopgm | pgmtopbm -threshold > '" + pbm + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const Bytes b = readFile(pbm);
    Pbm out;
    std::size_t pos = 0;
    auto token = [&]() {
        while (pos < b.size() && std::isspace(b[pos]))
            ++pos;
        std::string t;
        while (pos < b.size() && !std::isspace(b[pos]))
            t += static_cast<char>(b[pos++]);
        return t;
    };
    EXPECT_EQ(token(), "P4");
    out.width = static_cast<unsigned>(std::stoul(token()));
    out.height = static_cast<unsigned>(std::stoul(token()));
    ++pos;
    out.bits.assign(b.begin() + static_cast<std::ptrdiff_t>(pos), b.end());
    return out;
}

// Page `page` of a DCX file of two pages: the table of offsets gives its
// PCX image, read on its own.
Pbm readDcxPage(const std::string& file, unsigned page, const TempDir& dir)
{
    const Bytes dcx = readFile(file);
    const std::uint32_t start = le32(dcx, 4 * page);
    const std::uint32_t end = page == 2 ? static_cast<std::uint32_t>(dcx.size()) : le32(dcx, 4 * page + 4);
    return readWith("pcxtoppm", dir.write("page.pcx", Bytes(dcx.begin() + start, dcx.begin() + end)), dir);
}

// The store's rows as a PBM of the same width (the store's own width).
Pbm storeOf(TUnpackFax& r)
{
    Pbm p{r.StoreWidth * 8, r.StoreLines, Bytes(r.StoreBits(), r.StoreBits() + r.StoreHandle.size())};
    return p;
}

void expectSame(const Pbm& got, const Pbm& want, const std::string& what)
{
    ASSERT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.height, want.height) << what;
    ASSERT_EQ(got.bits.size(), want.bits.size()) << what;
    for (unsigned y = 0; y < want.height; ++y) {
        const std::size_t row = want.width / 8;
        ASSERT_TRUE(std::equal(want.bits.begin() + y * row, want.bits.begin() + (y + 1) * row,
                               got.bits.begin() + y * row))
            << what << ": row " << y;
    }
}

std::vector<RasterPage> fixturePages()
{
    std::mt19937 rng(7);
    std::vector<RasterPage> pages;
    for (unsigned i = 0; i < 2; ++i) {
        RasterPage p(1728, 300 + 50 * i);
        for (int k = 0; k < 30; ++k)
            p.fillRect(rng() % 1700, rng() % 300, 1 + rng() % 400, 1 + rng() % 20);
        for (unsigned x = 0; x < 1728; x += 3)
            p.setPixel(x, 10 + i);
        p.setPixel(1727, 0); // full width
        pages.push_back(p);
    }
    return pages;
}

TEST(IndependentReaders, ConvertedFilesHaveTheStorePixels)
{
    if (!haveTool("bmptopnm") || !haveTool("pcxtoppm") || !haveTool("tifftopnm"))
        GTEST_SKIP() << "netpbm is not installed";
    TempDir dir;
    const std::string in = dir.write("fax.apf", kfx::buildApfFile(fixturePages()));
    Unpacker ref;
    ASSERT_EQ(upUnpackFileToBuffer(*ref, in.c_str()), 0);
    const Pbm want = storeOf(*ref);
    ASSERT_EQ(want.height, 650u);

    struct Case {
        const char* reader;
        int (*write)(TUnpackFax&, const char*, const char*);
        const char* out;
    } cases[] = {
        {"bmptopnm", upUnpackFileToBmp, "fax.bmp"},
        {"pcxtoppm", upUnpackFileToPcx, "fax.pcx"},
        {"tifftopnm", upUnpackFileToTiff, "fax.tif"},
    };
    for (const Case& c : cases) {
        Unpacker u;
        ASSERT_EQ(c.write(*u, in.c_str(), dir.path(c.out).c_str()), 0) << c.out;
        expectSame(readWith(c.reader, dir.path(c.out), dir), want, c.out);
    }

    // A DCX is a table of offsets to PCX images: read each page on its own.
    Unpacker u;
    ASSERT_EQ(upUnpackFileToDcx(*u, in.c_str(), dir.path("fax.dcx").c_str()), 0);
    for (unsigned page = 1; page <= 2; ++page) {
        Unpacker p;
        ASSERT_EQ(upUnpackPageToBuffer(*p, in.c_str(), page, false), 0);
        expectSame(readDcxPage(dir.path("fax.dcx"), page, dir), storeOf(*p), "dcx page " + std::to_string(page));
    }
}

// A page store's turned pages read back turned by the independent
// readers: each the store of the page as stored, turned a quarter (white
// columns making the width a whole number of 16), a half, three quarters.
TEST(IndependentReaders, TurnedPagesReadBackTurned)
{
    if (!haveTool("bmptopnm") || !haveTool("pcxtoppm") || !haveTool("tifftopnm") || !haveTool("pngtopnm"))
        GTEST_SKIP() << "netpbm is not installed";
    TempDir dir;
    const std::string in = dir.write("fax.apf", kfx::buildApfFile(fixturePages()));
    const auto turned = [](const Pbm& p, unsigned quarters) {
        const bool across = quarters % 2 != 0;
        Pbm out;
        out.width = across ? (p.height + 15) / 16 * 16 : p.width;
        out.height = across ? p.width : p.height;
        out.bits.assign(std::size_t{out.width / 8} * out.height, 0);
        const auto bit = [](const Bytes& b, unsigned stride, unsigned x, unsigned y) {
            return (b[std::size_t{y} * stride + x / 8] >> (7 - x % 8)) & 1;
        };
        for (unsigned y = 0; y < p.height; ++y)
            for (unsigned x = 0; x < p.width; ++x)
                if (bit(p.bits, p.width / 8, x, y)) {
                    const unsigned tx = quarters == 1 ? p.height - 1 - y : quarters == 2 ? p.width - 1 - x : y;
                    const unsigned ty = quarters == 1 ? x : quarters == 2 ? p.height - 1 - y : p.width - 1 - x;
                    out.bits[std::size_t{ty} * (out.width / 8) + tx / 8] |= static_cast<std::uint8_t>(0x80 >> (tx % 8));
                }
        return out;
    };
    struct Case {
        const char* reader;
        int (*write)(TUnpackFax&, const char*, const char*, unsigned);
        const char* out;
    } cases[] = {
        {"bmptopnm", upUnpackPageToBmp, "page.bmp"},
        {"pcxtoppm", upUnpackPageToPcx, "page.pcx"},
        {"tifftopnm", upUnpackPageToTiff, "page.tif"},
        {"pngtopnm", upUnpackPageToPng, "page.png"},
    };
    for (unsigned quarters = 1; quarters <= 3; ++quarters) {
        Unpacker ref;
        ASSERT_EQ(upUnpackPageToBuffer(*ref, in.c_str(), 2, false), 0);
        const Pbm want = turned(storeOf(*ref), quarters);
        for (const Case& c : cases) {
            Unpacker u;
            u->PageTurns = {0, static_cast<std::uint8_t>(quarters)};
            ASSERT_EQ(c.write(*u, in.c_str(), dir.path(c.out).c_str(), 2), 0) << c.out;
            expectSame(readWith(c.reader, dir.path(c.out), dir), want, std::string(c.out) + " turned " +
                                                                          std::to_string(quarters));
        }
    }
    // A DCX turns each page its own way, also when its pages are written
    // ahead on other threads.
    Unpacker dcxWriter;
    dcxWriter->PageTurns = {1, 3};
    ASSERT_EQ(upUnpackFileToDcx(*dcxWriter, in.c_str(), dir.path("turned.dcx").c_str()), 0);
    for (unsigned page = 1; page <= 2; ++page) {
        Unpacker p;
        ASSERT_EQ(upUnpackPageToBuffer(*p, in.c_str(), page, false), 0);
        expectSame(readDcxPage(dir.path("turned.dcx"), page, dir), turned(storeOf(*p), page == 1 ? 1 : 3),
                   "turned dcx page " + std::to_string(page));
    }
    // Pages one under another cannot each be turned.
    Unpacker stacked;
    stacked->PageTurns = {1};
    EXPECT_EQ(upUnpackFileToBmp(*stacked, in.c_str(), dir.path("all.bmp").c_str()), ecBadArgument);
    EXPECT_FALSE(std::filesystem::exists(dir.path("all.bmp")));
}

} // namespace
