// Pages drawn here, coded by our encoder, decoded by the engine: the same
// pixels must come back. The code tables are also checked against netpbm's
// independent G3 decoder when it is installed.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace kfx::test;
using kfx::PageLayout;
using kfx::RasterPage;

RasterPage drawnPage(unsigned width, unsigned height, bool high, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    RasterPage page(width, height, high);
    auto pick = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
    for (int i = 0; i < 40; ++i) // rectangles of any size, some at the edges
        page.fillRect(pick(width), pick(height), 1 + pick(width / 2), 1 + pick(40));
    for (unsigned y = 0; y < height; y += 1 + pick(30)) // speckled text-like lines
        for (unsigned x = pick(64); x < width; x += 1 + pick(12))
            page.setPixel(x, y);
    page.fillRect(0, 0, 1, height);         // first pixel of every line
    page.fillRect(width - 1, 0, 1, height); // last pixel
    for (unsigned y = height / 2; y < height / 2 + 8; ++y) // a checkerboard band
        for (unsigned x = y & 1; x < width; x += 2)
            page.setPixel(x, y);
    return page;
}

std::vector<Bytes> rowsOf(const std::vector<RasterPage>& pages)
{
    std::vector<Bytes> rows;
    for (const RasterPage& p : pages)
        for (unsigned y = 0; y < p.height; ++y)
            rows.emplace_back(p.row(y), p.row(y) + p.rowBytes());
    return rows;
}

TEST(RoundTrip, DrawnPagesComeBackBitForBit)
{
    const std::vector<RasterPage> pages = {
        drawnPage(1728, 300, true, 1),
        drawnPage(2048, 200, true, 2),
        drawnPage(1728, 150, false, 3),
        RasterPage(1728, 20, true), // blank
    };
    for (PageLayout layout : {PageLayout::Chunked, PageLayout::Plain}) {
        TempDir dir;
        const std::string f = dir.path("rt.apf");
        ASSERT_EQ(kfx::writeApfFile(f.c_str(), pages, kfx::ApfOptions{layout, "", 0}), 0);
        Unpacker u;
        ASSERT_EQ(upUnpackFile(*u, f.c_str()), 0);
        EXPECT_EQ(u->BadCodes, 0u);
        const std::vector<Bytes> got = u.rec.lines();
        const std::vector<Bytes> want = rowsOf(pages);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << "row " << i << ", layout "
                                       << (layout == PageLayout::Plain ? "plain" : "chunked");
        // Page flags follow the pages.
        TPageHeaderRec ph{};
        ASSERT_EQ(upGetPageHeader(nullptr, f.c_str(), 2, ph), 0);
        EXPECT_EQ(ph.PageFlags & (pfHighResolution | pfWide), pfHighResolution | pfWide);
        ASSERT_EQ(upGetPageHeader(nullptr, f.c_str(), 3, ph), 0);
        EXPECT_EQ(ph.PageFlags & pfHighResolution, 0);
        EXPECT_EQ((ph.PageFlags & pfChunked) != 0, layout == PageLayout::Chunked);
    }
}

TEST(RoundTrip, WritersConventionsOfChunkedPages)
{
    const Bytes data = kfx::encodePageData(RasterPage(1728, 2), PageLayout::Chunked);
    // Two line chunks, each: length, 00 80 (EOL after four fill bits), runs,
    // two zero bytes; then the end-of-page chunk of 13 bytes.
    std::size_t pos = 0;
    for (int line = 0; line < 2; ++line) {
        const unsigned n = data[pos] | (data[pos + 1] << 8);
        EXPECT_EQ(data[pos + 2], 0x00);
        EXPECT_EQ(data[pos + 3], 0x80);
        EXPECT_EQ(data[pos + 2 + n - 1], 0x00);
        EXPECT_EQ(data[pos + 2 + n - 2], 0x00);
        pos += 2 + n;
    }
    EXPECT_EQ(data[pos] | (data[pos + 1] << 8), 13);
    EXPECT_EQ(data.size(), pos + 2 + 13);
}

TEST(RoundTrip, WritesTheFileHeader)
{
    kfx::ApfOptions options;
    options.stationId = "+1 555 0100";
    options.dateTime = kfx::dosDateTime(2026, 12, 15, 13, 45, 30);
    const Bytes file = kfx::buildApfFile({RasterPage(1728, 1)}, options);
    TFaxHeaderRec h{};
    std::memcpy(&h, file.data(), sizeof h);
    EXPECT_EQ(h.Signature, DefAPFSig);
    EXPECT_EQ(h.PageCount, 1);
    EXPECT_EQ(h.FirstPageOffset, 64);
    EXPECT_EQ(h.StationId.Length, 11);
    EXPECT_EQ(std::string(h.StationId.Chars, 20), "+1 555 0100         ");
    EXPECT_EQ(h.DateTime, (((2026u - 1980) << 9 | 12 << 5 | 15) << 16) | (13 << 11 | 45 << 5 | 15));
}

// netpbm's g3topbm reads a raw T.4 stream; it shares no code with ours.
TEST(RoundTrip, IndependentDecoderAgreesOnEveryRunLength)
{
    if (!haveTool("g3topbm"))
        GTEST_SKIP() << "g3topbm (netpbm) is not installed";
    // Line r: r white pixels then black to the end, so every white run
    // 0-2623 and every black run 1-2624 occurs, extended make-up codes too.
    constexpr unsigned kWidth = 2624;
    RasterPage page(kWidth, kWidth);
    for (unsigned y = 0; y < kWidth; ++y)
        page.fillRect(y, y, kWidth - y, 1);
    const Bytes stream = kfx::encodePageData(page, PageLayout::Plain);

    TempDir dir;
    dir.write("page.g3", stream);
    const std::string cmd = "g3topbm -reversebits -width " + std::to_string(kWidth) + " " +
                            dir.path("page.g3") + " > " + dir.path("page.pbm") + " 2>" +
                            dir.path("err.txt");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir.path("page.pbm"), std::ios::binary);
    std::string magic;
    unsigned w = 0, h = 0;
    in >> magic >> w >> h;
    in.get();
    ASSERT_EQ(magic, "P4");
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kWidth);
    Bytes pixels(page.bits.size());
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    for (unsigned y = 0; y < kWidth; ++y)
        ASSERT_TRUE(std::equal(page.row(y), page.row(y) + page.rowBytes(),
                               pixels.begin() + std::ptrdiff_t{y} * page.rowBytes()))
            << "line " << y;
}

} // namespace
