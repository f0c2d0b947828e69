// PNG pages read back by libpng: 1-bit grey, the pixels exactly, and the
// resolution the pixels have in pHYs; thumbnails compressed.
#include "export/fax_unpacker.h"
#include "export/png_writer.h"
#include "export_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <random>

namespace {

using namespace kfx::test;
using kfx::RasterPage;

// What readPng gets back from libpng: the header fields, the pHYs pixel densities per metre and
// the raw packed rows.
struct Png {
    unsigned width = 0, height = 0;
    int bitDepth = 0, colorType = -1;
    png_uint_32 xPpm = 0, yPpm = 0;
    std::vector<std::vector<std::uint8_t>> rows;
};

// The whole file in memory and a cursor into it, handed to libpng as its I/O pointer.
struct Reading {
    Bytes bytes;
    std::size_t at = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t n)
{
    auto* r = static_cast<Reading*>(png_get_io_ptr(png));
    // png_error does not return; it jumps back to the setjmp in readPng, which then gives back an
    // empty Png.
    if (r->at + n > r->bytes.size())
        png_error(png, "past the end");
    std::copy(r->bytes.begin() + static_cast<std::ptrdiff_t>(r->at),
              r->bytes.begin() + static_cast<std::ptrdiff_t>(r->at + n), out);
    r->at += n;
}

Png readPng(const std::string& path)
{
    Png out;
    Reading reading{readFile(path)};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Any libpng error on the way lands here, and the result has width 0, so the caller's size
    // assertions fail instead of comparing pixels.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Png{};
    }
    png_set_read_fn(png, &reading, readFromMemory);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    out.colorType = png_get_color_type(png, info);
    int unit = 0;
    png_get_pHYs(png, info, &out.xPpm, &out.yPpm, &unit);
    // One buffer per row, sized by libpng: for a 1-bit row 1728 pixels wide that is 216 bytes.
    out.rows.assign(out.height, std::vector<std::uint8_t>(png_get_rowbytes(png, info)));
    for (auto& row : out.rows)
        png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

bool black(const Png& p, unsigned x, unsigned y)
{
    return ((p.rows[y][x / 8] >> (7 - x % 8)) & 1) == 0; // PNG grey: 0 is black
}

TEST(PngPages, PixelsAndResolution)
{
    TempDir dir;
    std::mt19937 rng(7);
    // Both pages are 1728 wide: a 40-line fine page and a 20-line normal page, given random
    // rectangles from seed 7.
    RasterPage fine(1728, 40, true), normal(1728, 20, false);
    for (RasterPage* p : {&fine, &normal})
        for (int i = 0; i < 60; ++i)
            p->fillRect(rng() % 1728, rng() % p->height, 1 + rng() % 200, 1 + rng() % 5);
    const std::string fax = dir.write("two.apf", kfx::buildApfFile({fine, normal}));
    struct Case {
        unsigned page;
        TAutoScaleMode mode;
        unsigned width, height;
        double xDpi, yDpi;
    } cases[] = {
        {1, asDoubleHeight, 1728, 40, 204, 196},
        {2, asDoubleHeight, 1728, 40, 204, 196}, // rows doubled
        {2, asNone, 1728, 20, 204, 98},
        {2, asHalfWidth, 864, 20, 102, 98},
    };
    for (const Case& c : cases) {
        TDuzFaxUnpacker u;
        u.SetInFileName(fax);
        u.SetAutoScaleMode(c.mode);
        u.SetOutFileName(dir.path("p.png"));
        u.UnpackPageToPng(c.page);
        const Png got = readPng(dir.path("p.png"));
        const std::string what = "page " + std::to_string(c.page) + " mode " + std::to_string(c.mode);
        ASSERT_EQ(got.width, c.width) << what;
        ASSERT_EQ(got.height, c.height) << what;
        EXPECT_EQ(got.bitDepth, 1) << what;
        EXPECT_EQ(got.colorType, PNG_COLOR_TYPE_GRAY) << what;
        // pHYs is in pixels per metre: 204 dpi is about 8031.5 per metre, so either 8031 or 8032
        // lands within 0.05 dpi of 204.
        EXPECT_NEAR(got.xPpm * 0.0254, c.xDpi, 0.05) << what;
        EXPECT_NEAR(got.yPpm * 0.0254, c.yDpi, 0.05) << what;
        if (c.mode == asHalfWidth)
            continue; // pairs of pixels merged: the decoder's tests check that
        const RasterPage& want = c.page == 1 ? fine : normal;
        // A normal page under asDoubleHeight has each source row written twice, so output rows 6
        // and 7 both come from row 3 (y / 2).
        const unsigned step = c.page == 2 && c.mode == asDoubleHeight ? 2 : 1;
        for (unsigned y = 0; y < c.height; ++y)
            for (unsigned x = 0; x < c.width; ++x)
                ASSERT_EQ(black(got, x, y), want.pixel(x, y / step)) << what << " at " << x << ", " << y;
    }
}

TEST(PngPages, ThumbnailsAreCompressed)
{
    // A white picture with a few dark lines, as a page's thumbnail is.
    std::vector<std::uint8_t> pixels(256 * 331, 255);
    // Rows 20, 29, 38 and so on up to 326 get grey value 90 in columns 20 to 199.
    for (unsigned y = 20; y < 331; y += 9)
        std::fill(pixels.begin() + y * 256 + 20, pixels.begin() + y * 256 + 200, 90);
    const std::vector<std::uint8_t> png = kfx::exporting::encodeGreyPng(pixels, 256, 331);
    // 256 × 331 is 84,736 bytes of pixels, so the PNG must be smaller than 8,473 bytes.
    EXPECT_LT(png.size(), pixels.size() / 10);
    TempDir dir;
    const Png got = readPng(dir.write("t.png", png));
    ASSERT_EQ(got.width, 256u);
    ASSERT_EQ(got.height, 331u);
    // The thumbnail keeps 8-bit grey, and each row must match the input byte for byte.
    EXPECT_EQ(got.bitDepth, 8);
    for (unsigned y = 0; y < 331; ++y)
        ASSERT_TRUE(std::equal(got.rows[y].begin(), got.rows[y].end(), pixels.begin() + y * 256)) << y;
}

} // namespace
