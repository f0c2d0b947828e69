/*
 * Tests for the one-bit bitmap: small pictures are written as strings ('#' for a set pixel, '.'
 * for a clear one), drawn into a bitmap with setPixel, stretched into a new bitmap of the
 * requested size, and read back as strings. This lets each expectation be read as a picture.
 */
#include "platform/mono_bitmap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kfx::platform;

std::unique_ptr<MonoBitmap> fromRows(const std::vector<std::string>& rows)
{
    // Width is taken from the first row, so there must be at least one row and every row must be
    // as long as the first.
    auto bm = MonoBitmap::create(static_cast<unsigned>(rows[0].size()),
                                 static_cast<unsigned>(rows.size()));
    for (unsigned y = 0; y < bm->height(); ++y)
        for (unsigned x = 0; x < bm->width(); ++x)
            bm->setPixel(x, y, rows[y][x] == '#');
    return bm;
}

std::vector<std::string> toRows(const MonoBitmap& bm)
{
    std::vector<std::string> rows;
    for (unsigned y = 0; y < bm.height(); ++y) {
        std::string r;
        for (unsigned x = 0; x < bm.width(); ++x)
            r += bm.pixel(x, y) ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}

std::vector<std::string> stretched(const std::vector<std::string>& src, unsigned w, unsigned h,
                                   MergeRule rule)
{
    auto s = fromRows(src);
    auto d = MonoBitmap::create(w, h);
    stretchBitmap(*s, *d, rule);
    return toRows(*d);
}

TEST(MonoBitmap, RowsArePaddedTo16Bits)
{
    EXPECT_EQ(MonoBitmap::strideFor(1), 2u);
    EXPECT_EQ(MonoBitmap::strideFor(16), 2u);
    EXPECT_EQ(MonoBitmap::strideFor(17), 4u);
    EXPECT_EQ(MonoBitmap::create(0, 5), nullptr);
    EXPECT_EQ(MonoBitmap::create(kMaxBitmapSide + 1, 1), nullptr);
}

TEST(StretchBitmap, ShrinkingMergesByTheRule)
{
    const std::vector<std::string> src = {"#...", "....", "..##", "..##"};
    // Each 2x2 block of src becomes one pixel. The top-left block holds one '#', so KeepOne sets
    // that pixel and KeepZero clears it. Only the full bottom-right block stays set under both
    // rules.
    EXPECT_EQ(stretched(src, 2, 2, MergeRule::KeepOne), (std::vector<std::string>{"#.", ".#"}));
    EXPECT_EQ(stretched(src, 2, 2, MergeRule::KeepZero), (std::vector<std::string>{"..", ".#"}));
}

TEST(StretchBitmap, EnlargingRepeatsPixels)
{
    EXPECT_EQ(stretched({"#.", ".#"}, 4, 3, MergeRule::KeepZero),
              (std::vector<std::string>{"##..", "##..", "..##"}));
    // Stretching three pixels to seven gives the first source pixel three copies and each of the
    // others two.
    EXPECT_EQ(stretched({"#.#"}, 7, 1, MergeRule::KeepOne), (std::vector<std::string>{"###..##"}));
}

} // namespace
