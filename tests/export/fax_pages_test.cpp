// The pages the PDF and fax TIFF writers are made from (forEachPage).
#include "export/fax_pages.h"
#include "export_support.h"

#include <gtest/gtest.h>

namespace {

using namespace kfx::test;
using kfx::RasterPage;

// Whitespace compression hands on the blank lines it keeps as lines of no
// bytes: they become white rows of the page's width.
TEST(ForEachPage, BlankLinesOfWhitespaceCompressionAreWhiteRows)
{
    TempDir dir;
    RasterPage page(1728, 32, true);
    page.fillRect(0, 0, 1728, 1);
    page.fillRect(100, 31, 50, 1);
    const std::string fax = dir.write("f.apf", kfx::buildApfFile({page}));
    Unpacker u;
    ASSERT_EQ(upSetWhitespaceCompression(*u, 10, 2), 0);
    std::vector<RasterPage> pages;
    ASSERT_EQ(kfx::exporting::forEachPage(*u, fax.c_str(), [&](const RasterPage& p, unsigned, unsigned) {
                  pages.push_back(p);
                  return 0;
              }),
              0);
    ASSERT_EQ(pages.size(), 1u);
    const RasterPage& got = pages[0];
    ASSERT_EQ(got.width, 1728u);
    ASSERT_EQ(got.height, 4u); // 30 blank lines shrink to 2
    for (unsigned y = 0; y < got.height; ++y)
        for (unsigned x = 0; x < got.width; ++x)
            ASSERT_EQ(got.pixel(x, y), y == 0 || (y == 3 && x >= 100 && x < 150)) << x << ", " << y;
}

} // namespace
