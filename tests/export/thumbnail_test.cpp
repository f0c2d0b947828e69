// Thumbnails made while page 1 is decoded (thumbnailOfFirstPage and its
// ThumbnailScaler), against thumbnailPixels on the whole decoded page.
#include "export/fax_pages.h"
#include "export/png_writer.h"
#include "export_support.h"
#include "samples/sample_pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

using namespace kfx::test;
using kfx::RasterPage;
using kfx::exporting::GreyImage;
using kfx::exporting::ThumbnailScaler;

// The thumbnail of page 1 made from the whole decoded page.
GreyImage wholePageThumbnail(const std::string& fax, unsigned size)
{
    std::unique_ptr<TUnpackFax> r;
    EXPECT_EQ(upInitFaxUnpacker(r, nullptr, nullptr), 0);
    upOptionsOff(*r, ufYield);
    GreyImage image;
    const int e = kfx::exporting::forEachPage(*r, fax.c_str(), [&](const RasterPage& page, unsigned, unsigned) {
        image.pixels = kfx::exporting::thumbnailPixels(page.bits, page.rowBytes(), page.height,
                                                       page.highResolution, size, image.width, image.height);
        return 1; // page 1 is enough
    });
    EXPECT_EQ(e, 1) << fax;
    return image;
}

// A page of normal resolution: every other line of a fine one.
RasterPage normalOf(const RasterPage& fine)
{
    RasterPage page(fine.width, fine.height / 2, false);
    for (unsigned y = 0; y < page.height; ++y)
        std::copy(fine.row(2 * y), fine.row(2 * y) + fine.rowBytes(), page.row(y));
    return page;
}

RasterPage topOf(const RasterPage& page, unsigned lines)
{
    RasterPage top(page.width, lines, page.highResolution);
    std::copy(page.bits.begin(), page.bits.begin() + static_cast<std::ptrdiff_t>(top.bits.size()), top.bits.begin());
    return top;
}

// Lines of random words, their strokes across every band boundary.
RasterPage wordsPage(unsigned width, unsigned height)
{
    std::mt19937 rng(11);
    RasterPage page(width, height, true);
    for (unsigned y = 40; y + 30 < page.height; y += 36)
        for (unsigned x = 60; x + 200 < page.width; x += 20 + rng() % 200)
            for (unsigned stroke = 0; stroke < 6; ++stroke)
                page.fillRect(x + stroke * 9, y + rng() % 6, 3, 18 + rng() % 8);
    return page;
}

// A page whose header says `flags` and whose lines are the page's rows.
Bytes rawPageFile(const RasterPage& page, std::uint16_t flags)
{
    return apfFile({{flags, StreamBuilder().eol().rows(page).eol().eol().eol().eol().eol().take()}});
}

struct Difference {
    unsigned most = 0;
    double mean = 0;
};

// The mean darkness of a picture's pixels, 0 (white) to 255.
double darknessOf(const GreyImage& image)
{
    double dark = 0;
    for (const std::uint8_t p : image.pixels)
        dark += 255 - p;
    return dark / static_cast<double>(image.pixels.size());
}

Difference differenceOf(const GreyImage& a, const GreyImage& b)
{
    Difference d;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const unsigned diff = static_cast<unsigned>(std::abs(a.pixels[i] - b.pixels[i]));
        d.most = std::max(d.most, diff);
        d.mean += diff;
    }
    d.mean /= static_cast<double>(a.pixels.size());
    return d;
}

// The thumbnail is the viewer's shading of the page (drawMonoShaded): each
// pixel the share of white under it, the page pixels at its edges weighed
// by the part they cover. thumbnailPixels counts whole page pixels in
// blocks of whole pixels. The two agree over any area: the same darkness in
// all, and pixels near alike on average; one pixel on a sharp edge may
// differ much, the more the larger the thumbnail (at 1024 pixels a block is
// one or two page pixels across, a shaded pixel 1.7).
TEST(Thumbnail, MatchesTheWholePageThumbnail)
{
    TempDir dir;
    const RasterPage text = kfx::samples::samplePage(0, 2);
    const RasterPage table = kfx::samples::samplePage(1, 2);
    kfx::ApfOptions plain;
    plain.layout = kfx::PageLayout::Plain;
    struct Case {
        const char* name;
        Bytes fax;
    } cases[] = {
        {"tall fine page", kfx::buildApfFile({text})},
        {"normal page", kfx::buildApfFile({normalOf(table)})},
        {"short page lying wide", kfx::buildApfFile({topOf(table, 500)})},
        {"wide page", kfx::buildApfFile({wordsPage(2048, 1500)})},
        {"plain page data", kfx::buildApfFile({text}, plain)},
        {"wide page of narrow lines", rawPageFile(wordsPage(1728, 900), pfHighResolution | pfWide)},
        {"lines wider than the page", rawPageFile(wordsPage(2048, 900), 0)},
        {"page without lines", rawPageFile(RasterPage(1728, 0), pfHighResolution)},
    };
    for (const Case& c : cases) {
        const std::string fax = dir.write("t.apf", c.fax);
        for (const unsigned size : {32u, 128u, 256u, 1024u}) {
            const GreyImage want = wholePageThumbnail(fax, size);
            GreyImage got;
            ASSERT_EQ(kfx::exporting::thumbnailOfFirstPage(fax.c_str(), size, got), 0) << c.name;
            ASSERT_EQ(got.width, want.width) << c.name << " at " << size;
            ASSERT_EQ(got.height, want.height) << c.name << " at " << size;
            ASSERT_EQ(got.pixels.size(), std::size_t{got.width} * got.height) << c.name << " at " << size;
            const Difference d = differenceOf(got, want);
            EXPECT_LE(d.mean, size >= 256 ? 8.0 : 2.5) << c.name << " at " << size;
            const double dark = darknessOf(got), wantDark = darknessOf(want);
            EXPECT_NEAR(dark, wantDark, 0.01 * wantDark + 0.5) << c.name << " at " << size;
        }
    }
}

// A page far longer than the budget of bands: the bands merge again and
// again, never more than the budget are held, and the picture still
// matches the whole page's.
TEST(Thumbnail, HoldsNoMoreThanItsBudgetOfBands)
{
    struct Case {
        unsigned size;
        bool fine;
        unsigned lines;
    } cases[] = {
        {4, true, 60000},
        {8, false, 30000},
        {16, true, 100000},
    };
    for (const Case& c : cases) {
        // Stripes of many heights, solid or shaded (a third of the pixels
        // black, so that no 64 pixels are alike), left white in turn.
        std::mt19937 rng(c.lines);
        RasterPage page(1728, c.lines, c.fine);
        static const std::uint8_t kShades[] = {0x92, 0x49, 0x24};
        for (unsigned y = 0; y < c.lines;) {
            const unsigned h = std::min(c.lines - y, 1 + static_cast<unsigned>(rng() % 3000));
            const unsigned kind = rng() % 3, from = rng() % 200, to = from + rng() % (page.rowBytes() - from);
            for (unsigned line = y; line < y + h && kind != 0; ++line)
                std::fill(page.row(line) + from, page.row(line) + to, kind == 1 ? 0xFF : kShades[line % 3]);
            y += h;
        }
        ThumbnailScaler scaler(c.size, 1728, c.fine);
        const unsigned firstBand = scaler.bandHeight();
        unsigned mostBands = 0;
        for (unsigned y = 0; y < c.lines; ++y) {
            scaler.addLine(page.row(y), page.rowBytes());
            mostBands = std::max(mostBands, scaler.bands());
        }
        EXPECT_LE(mostBands, scaler.rowBudget()) << c.size;
        EXPECT_GE(scaler.bandHeight(), 8 * firstBand) << c.size; // merged three times or more
        EXPECT_EQ(scaler.lines(), c.lines);
        const GreyImage got = scaler.finish();
        GreyImage want;
        want.pixels = kfx::exporting::thumbnailPixels(page.bits, page.rowBytes(), page.height, c.fine, c.size,
                                                      want.width, want.height);
        ASSERT_EQ(got.width, want.width) << c.size;
        ASSERT_EQ(got.height, want.height) << c.size;
        const Difference d = differenceOf(got, want);
        EXPECT_LE(d.most, 24u) << c.size;
        EXPECT_LE(d.mean, 2.5) << c.size;
    }
}

TEST(Thumbnail, FailuresAreCodes)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string file;
        unsigned size;
        int want;
    } cases[] = {
        {"no pages", dir.write("none.apf", apfFile({})), 64, ecNoPages},
        {"not a fax", dir.write("text.apf", Bytes(100, 'x')), 64, ecFaxBadFormat},
        {"missing", dir.path("missing.apf"), 64, ecFileNotFound},
        {"no size", dir.write("one.apf", kfx::buildApfFile({RasterPage(1728, 10)})), 0, ecBadArgument},
    };
    for (const Case& c : cases) {
        GreyImage image;
        EXPECT_EQ(kfx::exporting::thumbnailOfFirstPage(c.file.c_str(), c.size, image), c.want) << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
    }
}

} // namespace
