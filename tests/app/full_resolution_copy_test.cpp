// Copy at Full Resolution: a mark on the view mapped back onto the page
// image, checked against every pixel's own place on the view; the
// resolution of the copy; its pixels and its PNG.
#include "app/full_resolution_copy.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

namespace {

using namespace kfx::app;
using kfx::platform::MonoBitmap;

// Independent of the arithmetic: image pixel x shows on the view pixels
// [x * mult / div, (x + 1) * mult / div); it is under a mark of view pixels
// left..right when that span meets it.
bool under(unsigned x, int left, int right, std::uint32_t mult, std::uint32_t div)
{
    const double from = double(x) * mult / div, to = double(x + 1) * mult / div;
    return from < right + 1 && to > left;
}

TEST(FullResolutionCopy, MarkToImagePixels)
{
    struct Case {
        const char* name;
        int left, top, right, bottom;
        ScaleFactors scale;
        unsigned width, height;
        ImageArea want;
    } cases[] = {
        // The complaint: 300 x 200 view pixels at 50 % are twice as many.
        {"50 %", 0, 0, 299, 199, {50, 100, 50, 100}, 1728, 2200, {0, 0, 600, 400}},
        {"50 %, inside", 101, 51, 400, 250, {50, 100, 50, 100}, 1728, 2200, {202, 102, 600, 400}},
        {"100 %", 5, 7, 14, 26, {1, 1, 1, 1}, 1728, 2200, {5, 7, 10, 20}},
        {"200 %", 10, 11, 19, 29, {2, 1, 2, 1}, 1728, 2200, {5, 5, 5, 10}},
        {"33 %", 10, 0, 19, 0, {33, 100, 33, 100}, 1728, 2200, {30, 0, 31, 4}},
        {"across and down apart", 0, 0, 9, 9, {1, 1, 1, 2}, 1728, 2200, {0, 0, 10, 20}},
        {"past the image's end", 800, 1000, 2000, 3000, {50, 100, 50, 100}, 1728, 2200, {1600, 2000, 128, 200}},
        {"before the image", -20, -5, 9, 9, {1, 1, 1, 1}, 1728, 2200, {0, 0, 10, 10}},
        {"off the image", 900, 0, 950, 10, {50, 100, 50, 100}, 1728, 2200, {}},
        {"upside down", 10, 10, 5, 20, {1, 1, 1, 1}, 1728, 2200, {}},
    };
    for (const Case& c : cases) {
        const ImageArea got = markedImageArea(c.left, c.top, c.right, c.bottom, c.scale, c.width, c.height);
        EXPECT_EQ(got, c.want) << c.name << ": had " << got.left << "," << got.top << " " << got.width << "x"
                               << got.height;
        // Every pixel in the area is under the mark, and the pixels beside
        // it are not.
        if (got.empty())
            continue;
        const unsigned x0 = got.left, x1 = got.left + got.width, y0 = got.top, y1 = got.top + got.height;
        EXPECT_TRUE(under(x0, c.left, c.right, c.scale.hMult, c.scale.hDiv)) << c.name;
        EXPECT_TRUE(under(x1 - 1, c.left, c.right, c.scale.hMult, c.scale.hDiv)) << c.name;
        EXPECT_TRUE(x0 == 0 || !under(x0 - 1, c.left, c.right, c.scale.hMult, c.scale.hDiv)) << c.name;
        EXPECT_TRUE(x1 == c.width || !under(x1, c.left, c.right, c.scale.hMult, c.scale.hDiv)) << c.name;
        EXPECT_TRUE(under(y0, c.top, c.bottom, c.scale.vMult, c.scale.vDiv)) << c.name;
        EXPECT_TRUE(under(y1 - 1, c.top, c.bottom, c.scale.vMult, c.scale.vDiv)) << c.name;
        EXPECT_TRUE(y0 == 0 || !under(y0 - 1, c.top, c.bottom, c.scale.vMult, c.scale.vDiv)) << c.name;
        EXPECT_TRUE(y1 == c.height || !under(y1, c.top, c.bottom, c.scale.vMult, c.scale.vDiv)) << c.name;
    }
}

TEST(FullResolutionCopy, Resolution)
{
    struct Case {
        bool fine, doubled;
        int turns;
        Resolution want;
    } cases[] = {
        {true, true, 0, {204, 196}},  {false, true, 0, {204, 196}}, {false, false, 0, {204, 98}},
        {true, false, 2, {204, 196}}, {true, true, 1, {196, 204}},  {false, false, 3, {98, 204}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownResolution(c.fine, c.doubled, c.turns), c.want) << c.fine << c.doubled << c.turns;
}

// The PNG as libpng reads it back: its size, 1-bit grey, the resolution
// in pixels a metre, and pixels where the image had them.
struct ReadPng {
    png_uint_32 width = 0, height = 0, xPpm = 0, yPpm = 0;
    int depth = 0, colour = 0;
    std::vector<std::vector<std::uint8_t>> rows;
};
ReadPng readPng(const std::vector<std::uint8_t>& bytes)
{
    ReadPng out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    struct Source {
        const std::vector<std::uint8_t>* bytes;
        std::size_t at = 0;
    } source{&bytes};
    png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t n) {
        auto* s = static_cast<Source*>(png_get_io_ptr(p));
        std::memcpy(data, s->bytes->data() + s->at, n);
        s->at += n;
    });
    png_read_info(png, info);
    int interlace = 0, compression = 0, filter = 0, unit = 0;
    png_get_IHDR(png, info, &out.width, &out.height, &out.depth, &out.colour, &interlace, &compression, &filter);
    png_get_pHYs(png, info, &out.xPpm, &out.yPpm, &unit);
    out.rows.assign(out.height, std::vector<std::uint8_t>(png_get_rowbytes(png, info)));
    for (auto& row : out.rows)
        png_read_row(png, row.data(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

TEST(FullResolutionCopy, PixelsAndPng)
{
    // A page image (0 black) with a black pixel at (21, 7) and (30, 9).
    std::unique_ptr<MonoBitmap> page = MonoBitmap::create(64, 16);
    std::memset(page->row(0), 0xFF, page->stride() * 16);
    page->setPixel(21, 7, false);
    page->setPixel(30, 9, false);
    for (unsigned left : {20u, 16u}) { // off a byte's start, and on it
        const ImageArea area{left, 6, 11, 4};
        const FullResolutionCopy copy = fullResolutionCopy(*page, area, {204, 196});
        ASSERT_NE(copy.image, nullptr);
        EXPECT_EQ(copy.image->width(), 11u);
        EXPECT_EQ(copy.image->height(), 4u);
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 11; ++x)
                EXPECT_EQ(copy.image->pixel(x, y), page->pixel(left + x, 6 + y)) << left << ": " << x << "," << y;
        const ReadPng png = readPng(copy.png);
        EXPECT_EQ(png.width, 11u);
        EXPECT_EQ(png.height, 4u);
        EXPECT_EQ(png.depth, 1);
        EXPECT_EQ(png.colour, PNG_COLOR_TYPE_GRAY);
        EXPECT_EQ(png.xPpm, 8031u); // 204 dpi
        EXPECT_EQ(png.yPpm, 7717u); // 196 dpi
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 11; ++x) {
                const bool white = (png.rows[y][x / 8] >> (7 - x % 8)) & 1; // grey: 1 white
                EXPECT_EQ(white, page->pixel(left + x, 6 + y)) << left << ": " << x << "," << y;
            }
    }
    // An area outside the image copies nothing.
    EXPECT_EQ(fullResolutionCopy(*page, {60, 0, 10, 1}, {204, 196}).image, nullptr);
}

} // namespace
