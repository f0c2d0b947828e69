#include "printing/fax_printer.h"
#include "printing/page_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kfx::printing;

double aspect(const PrintRect& r)
{
    return double(r.Right - r.Left) / (r.Bottom - r.Top);
}

bool inside(const PrintRect& r, const PrintRect& area)
{
    return r.Left >= area.Left && r.Top >= area.Top && r.Right <= area.Right && r.Bottom <= area.Bottom;
}

// The paper of a page: its whole line by its length, whatever the decoder
// trimmed; a quarter turn swaps the sides.
TEST(PagePaper, LineByLength)
{
    struct Case {
        const char* name;
        std::uint16_t flags;
        int width, height;
        bool turned, halved;
        PaperSize want;
    } cases[] = {
        {"full line", pfHighResolution, 1728, 2200, false, false, {1728, 2200}},
        {"trimmed", pfHighResolution, 800, 2200, false, false, {1728, 2200}},
        {"wide trimmed", pfWide, 1000, 1100, false, false, {2048, 1100}},
        {"wide full", pfWide | pfHighResolution, 2048, 300, false, false, {2048, 300}},
        {"wider than its line", 0, 1800, 10, false, false, {1800, 10}},
        {"trimmed, turned", pfHighResolution, 800, 2200, true, false, {2200, 1728}},
        {"wide, turned", pfWide, 2048, 500, true, false, {500, 2048}},
        {"halved", 0, 500, 1100, false, true, {864, 1100}},
        {"empty", 0, 0, 0, false, false, {1728, 0}},
    };
    for (const Case& c : cases) {
        const PaperSize got = pagePaper(c.flags, c.width, c.height, c.turned, c.halved);
        EXPECT_EQ(got.width, c.want.width) << c.name;
        EXPECT_EQ(got.height, c.want.height) << c.name;
    }
}

// Every page keeps its physical proportions on every sheet, one, two or
// four to a sheet, fitted or at natural size: a fax pixel is 1/204 inch
// across and 1/196 (fine, or normal doubled) or 1/98 inch (normal) down.
TEST(PageLayout, TrueProportionsEverywhere)
{
    struct Page {
        const char* name;
        std::uint16_t flags;
        bool doubled;
        int width, height;
        double rowsPerInch; // of the bitmap as decoded
        int line;           // pixels of the whole line
    } pages[] = {
        {"fine 1728", pfHighResolution, true, 1728, 2200, 196, 1728},
        {"normal doubled", 0, true, 1728, 2200, 196, 1728},
        {"normal as decoded", 0, false, 1728, 1100, 98, 1728},
        {"wide fine", pfHighResolution | pfWide, true, 2048, 2300, 196, 2048},
        {"wide normal trimmed", pfWide, false, 1024, 1100, 98, 2048},
        {"trimmed to half", pfHighResolution, true, 864, 2200, 196, 1728},
        {"one short line", pfHighResolution, true, 1728, 1, 196, 1728},
    };
    struct Sheet {
        const char* name;
        int width, height; // printable area at 600 dpi
    } sheets[] = {{"A4", 4960, 7016}, {"Letter", 5100, 6600}, {"A4 landscape", 7016, 4960}};
    for (const Page& p : pages) {
        for (const Sheet& s : sheets) {
            for (unsigned perSheet : {1u, 2u, 4u}) {
                for (bool natural : {false, true}) {
                    const FaxPageGeometry g = faxPageGeometry(p.flags, p.doubled, false, p.width, p.height);
                    const PrintRect area = perSheet == 1
                                               ? PrintRect{0, 0, s.width, s.height}
                                               : TDuzCustomFaxPrinter::PageCell(s.width, s.height, 1, perSheet == 4);
                    const PagePlacement at = placePage(natural, area, g, 600);
                    const double want = (p.width / 204.0) / (p.height / p.rowsPerInch);
                    const std::string what = std::string(p.name) + " on " + s.name + ", " +
                                             std::to_string(perSheet) + (natural ? " natural" : " fit");
                    if (p.height > 1) { // a one-row page is one device row or so
                        EXPECT_NEAR(aspect(at.bitmap) / want, 1.0, 0.005) << what;
                    }
                    if (natural) {
                        // 600 device pixels an inch.
                        EXPECT_NEAR(at.bitmap.Right - at.bitmap.Left, p.width * 600 / 204.0, 1) << what;
                        EXPECT_NEAR(at.bitmap.Bottom - at.bitmap.Top, p.height * 600 / p.rowsPerInch, 1) << what;
                    }
                    // The trimmed page sits at its place on the whole page.
                    EXPECT_EQ(at.bitmap.Left, at.paper.Left) << what;
                    EXPECT_EQ(at.bitmap.Top, at.paper.Top) << what;
                    EXPECT_NEAR(double(at.bitmap.Right - at.bitmap.Left) / (at.paper.Right - at.paper.Left),
                                double(p.width) / p.line, 0.002) << what;
                    if (!natural) {
                        // Fit: the whole page inside, touching two opposite
                        // edges, centred.
                        EXPECT_TRUE(inside(at.paper, area)) << what;
                        const bool fullWidth = at.paper.Right - at.paper.Left >= area.Right - area.Left - 1;
                        const bool fullHeight = at.paper.Bottom - at.paper.Top >= area.Bottom - area.Top - 1;
                        EXPECT_TRUE(fullWidth || fullHeight) << what;
                        EXPECT_LE(std::abs((at.paper.Left - area.Left) - (area.Right - at.paper.Right)), 1) << what;
                        EXPECT_LE(std::abs((at.paper.Top - area.Top) - (area.Bottom - at.paper.Bottom)), 1) << what;
                    }
                }
            }
        }
    }
}

TEST(PageLayout, NaturalSizeIsThePhysicalSize)
{
    const PrintRect letter{0, 0, 5100, 6600}; // 8.5 x 11 inches at 600 dpi
    // 1728 pixels are 8.47 inches, 2048 are 10.04; 2200 fine rows 11.22.
    struct Case {
        std::uint16_t flags;
        bool doubled;
        int width, height;
        int wantWidth, wantHeight;
    } cases[] = {
        {pfHighResolution, true, 1728, 2200, 5082, 6735},
        {pfHighResolution | pfWide, true, 2048, 1000, 6024, 3061},
        {0, false, 1728, 1100, 5082, 6735}, // normal rows are twice as high
        {0, true, 1728, 2200, 5082, 6735},
    };
    for (const Case& c : cases) {
        const PagePlacement at = placePage(true, letter, faxPageGeometry(c.flags, c.doubled, false, c.width, c.height), 600);
        EXPECT_EQ(at.paper.Right - at.paper.Left, c.wantWidth) << c.width;
        EXPECT_EQ(at.paper.Bottom - at.paper.Top, c.wantHeight) << c.width;
        EXPECT_EQ(at.paper.Top, 0); // from the top, cut below
        EXPECT_EQ(at.paper.Left + at.paper.Right, letter.Right); // centred across
    }
    // Half width: pixels twice as wide, the same paper.
    const FaxPageGeometry half = faxPageGeometry(0, false, true, 864, 1100);
    EXPECT_EQ(half.paper.width, 864);
    const PagePlacement at = placePage(true, letter, half, 600);
    EXPECT_EQ(at.paper.Right - at.paper.Left, 5082);

    // Pages a sheet: a cell smaller than the page shrinks it whole, in its
    // proportions; a page that fits its cell keeps its physical size.
    const FaxPageGeometry fine = faxPageGeometry(pfHighResolution, true, false, 1728, 2200);
    const PrintRect cell{100, 200, 100 + 2500, 200 + 3200};
    const PagePlacement shrunk = placePage(true, cell, fine, 600, true);
    EXPECT_LE(shrunk.paper.Bottom - shrunk.paper.Top, 3200);
    EXPECT_LE(shrunk.paper.Right - shrunk.paper.Left, 2500);
    EXPECT_GE(shrunk.paper.Left, cell.Left);
    EXPECT_GE(shrunk.paper.Top, cell.Top);
    EXPECT_NEAR(double(shrunk.paper.Right - shrunk.paper.Left) / (shrunk.paper.Bottom - shrunk.paper.Top),
                5082.0 / 6735.0, 0.002);
    const PagePlacement kept = placePage(true, cell, fine, 150, true); // 1271 x 1684 at 150 dpi
    EXPECT_EQ(kept.paper.Right - kept.paper.Left, 1271);
    EXPECT_EQ(kept.paper.Top, cell.Top);
}

} // namespace
