/*
 * Checks rotateImage, which turns a monochrome bitmap descriptor in place by quarter turns (1
 * clockwise, 2 half, 3 counter-clockwise) and updates Width and Height. Each test builds a seeded
 * random image, keeps a copy of its raw bits, and compares pixels through the expected coordinate
 * mapping. Rows padded to 32-bit boundaries can reappear as white rows after a second turn.
 */
#include "viewer/rotation.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using kfx::platform::MonoBitmap;

// An image (0 = black) with black pixels where `black` says.
TMemoryBitmapDesc image(unsigned w, unsigned h, std::uint32_t seed)
{
    // A set bit is white; rng() % 5 == 0 makes roughly one pixel in five black, and the fixed seed
    // keeps each run identical.
    TMemoryBitmapDesc d;
    d.Bitmap = MonoBitmap::create(w, h);
    d.Width = w;
    d.Height = h;
    std::mt19937 rng(seed);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            d.Bitmap->setPixel(x, y, rng() % 5 != 0);
    return d;
}

bool white(const TMemoryBitmapDesc& d, unsigned x, unsigned y)
{
    return d.Bitmap->pixel(x, y);
}

TEST(Rotation, QuarterTurnClockwise)
{
    TMemoryBitmapDesc src = image(1728, 2200, 1);
    src.Bitmap->setPixel(0, 0, false); // the top-left pixel black
    // The copy is built from the raw bits with a stride of 216 bytes, which is 1728 / 8, so it
    // survives the in-place rotation.
    const TMemoryBitmapDesc before = {1728, 2200, MonoBitmap::create(1728, 2200, src.Bitmap->bits().data(), 216)};
    ASSERT_EQ(kfx::viewer::rotateImage(src, 1), 0);
    EXPECT_EQ(src.Width, 2200u);
    EXPECT_EQ(src.Height, 1728u);
    // 2200 pixels need 275 bytes, and rows are padded to 276 bytes (2208 bits, a multiple of 32).
    EXPECT_EQ(src.Bitmap->stride(), 276u);
    // Clockwise maps (x, y) to (H - 1 - y, x), so (0, 0) goes to (2199, 0).
    EXPECT_FALSE(white(src, 2199, 0)); // top-left went to the top-right corner
    for (unsigned y = 0; y < 2200; y += 7)
        for (unsigned x = 0; x < 1728; x += 5)
            ASSERT_EQ(white(src, 2199 - y, x), white(before, x, y)) << x << "," << y;

    // Turned again: the 8 pixels of row padding become white rows.
    ASSERT_EQ(kfx::viewer::rotateImage(src, 1), 0);
    EXPECT_EQ(src.Width, 1728u);
    // The second turn makes the 2208 padded bits of each row into rows. The 8 padding rows land
    // below the image.
    EXPECT_EQ(src.Height, 2208u);
    for (unsigned y = 2200; y < 2208; ++y)
        for (unsigned x = 0; x < 1728; ++x)
            ASSERT_TRUE(white(src, x, y));
    EXPECT_FALSE(white(src, 1727, 2199)); // a half turn of the top-left pixel
}

TEST(Rotation, TurningBackAddsThePaddingOnTop)
{
    TMemoryBitmapDesc d = image(1728, 2200, 2);
    const TMemoryBitmapDesc before = {1728, 2200, MonoBitmap::create(1728, 2200, d.Bitmap->bits().data(), 216)};
    ASSERT_EQ(kfx::viewer::rotateImage(d, 1), 0);
    // Turning back counter-clockwise puts those 8 padding rows on top, so source row y appears at
    // y + 8.
    ASSERT_EQ(kfx::viewer::rotateImage(d, 3), 0);
    EXPECT_EQ(d.Width, 1728u);
    EXPECT_EQ(d.Height, 2208u);
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 1728; ++x)
            ASSERT_TRUE(white(d, x, y));
    for (unsigned y = 0; y < 2200; y += 3)
        for (unsigned x = 0; x < 1728; x += 3)
            ASSERT_EQ(white(d, x, y + 8), white(before, x, y)) << x << "," << y;
}

TEST(Rotation, QuarterTurnCounterClockwiseWithoutPadding)
{
    TMemoryBitmapDesc d = image(1728, 100, 3);
    d.Bitmap->setPixel(1727, 0, false);
    d.Bitmap->setPixel(0, 0, true);
    // Counter-clockwise maps (x, y) to (y, W - 1 - x). 1728 is a multiple of 32, so no padding
    // rows appear.
    ASSERT_EQ(kfx::viewer::rotateImage(d, 3), 0);
    EXPECT_EQ(d.Width, 100u);
    EXPECT_EQ(d.Height, 1728u);
    EXPECT_FALSE(white(d, 0, 0)); // the top-right source pixel
    EXPECT_TRUE(white(d, 0, 1727));
}

TEST(Rotation, HalfTurnIsExactWithPadding)
{
    for (unsigned height : {7u, 8u}) {
        // A width of 20 gives a stride of 4 bytes. The half turn keeps the size and maps (x, y) to
        // (19 - x, h - 1 - y).
        TMemoryBitmapDesc d = image(20, height, height); // rows padded to 32 pixels
        const TMemoryBitmapDesc before = {20, height, MonoBitmap::create(20, height, d.Bitmap->bits().data(), 4)};
        ASSERT_EQ(kfx::viewer::rotateImage(d, 2), 0);
        EXPECT_EQ(d.Width, 20u);
        EXPECT_EQ(d.Height, height);
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < 20; ++x)
                ASSERT_EQ(white(d, 19 - x, height - 1 - y), white(before, x, y)) << x << "," << y;
    }
}

TEST(Rotation, AnEntryWithoutImageTurnsWithoutWork)
{
    // A default descriptor has no bitmap, and rotating it returns 0 without changing anything.
    TMemoryBitmapDesc empty;
    EXPECT_EQ(kfx::viewer::rotateImage(empty, 1), 0);
    EXPECT_EQ(empty.Width, 0u);
    EXPECT_EQ(empty.Bitmap, nullptr);
}

} // namespace
