// The page coders against libtiff's decoder: Group 4 and the
// one-dimensional code with EOLs, pixel for pixel, on random rows of every
// width, on long runs, and on every page of the sample and of the damaged
// and hostile corpus that decodes.
#include "engine/run_coding.h"
#include "export/fax_pages.h"
#include "export_support.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <random>

namespace {

using namespace kfx::test;
using kfx::RasterPage;

// The strip `coded` of a `width` x `height` page under `compression`,
// decoded by libtiff; empty when it refuses it.
std::vector<std::uint8_t> libtiffDecode(const std::vector<std::uint8_t>& coded, unsigned width, unsigned height,
                                        int compression, const std::string& path)
{
    TIFFSetWarningHandler(nullptr);
    TIFF* out = TIFFOpen(path.c_str(), "w");
    if (!out)
        return {};
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    if (compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, 0);
    TIFFWriteRawStrip(out, 0, const_cast<std::uint8_t*>(coded.data()), static_cast<tmsize_t>(coded.size()));
    TIFFClose(out);
    TIFF* in = TIFFOpen(path.c_str(), "r");
    if (!in)
        return {};
    std::vector<std::uint8_t> rows(std::size_t{(width + 7) / 8} * height);
    const tmsize_t n = TIFFReadEncodedStrip(in, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
    TIFFClose(in);
    if (n != static_cast<tmsize_t>(rows.size()))
        return {};
    return rows;
}

// Both coders' output decodes to the page, exactly.
void expectRoundTrip(const RasterPage& page, const std::string& path, const std::string& what)
{
    // Bits past the width are not the image's: libtiff leaves them 0.
    RasterPage clean = page;
    if (page.width % 8 != 0)
        for (unsigned y = 0; y < page.height; ++y)
            clean.row(y)[page.rowBytes() - 1] &= static_cast<std::uint8_t>(0xFF00u >> (page.width % 8));
    const kfx::BitRows rows{page.bits.data(), page.width, page.height, page.rowBytes()};
    EXPECT_EQ(libtiffDecode(kfx::codeGroup4(rows), page.width, page.height, COMPRESSION_CCITTFAX4, path), clean.bits)
        << what << " (Group 4)";
    EXPECT_EQ(libtiffDecode(kfx::codeModifiedHuffman(rows, true), page.width, page.height, COMPRESSION_CCITTFAX3,
                            path),
              clean.bits)
        << what << " (one-dimensional)";
}

RasterPage randomPage(std::mt19937& rng, unsigned width, unsigned height)
{
    RasterPage p(width, height);
    // Rows of different kinds: noise of any density, long runs, rows like
    // the one above with edges moved a little (every vertical mode), blank
    // and black rows.
    for (unsigned y = 0; y < height; ++y) {
        const unsigned kind = rng() % 5;
        std::uint8_t* row = p.row(y);
        if (kind == 0) {
            const unsigned density = rng() % 100;
            for (unsigned x = 0; x < width; ++x)
                if (rng() % 100 < density)
                    p.setPixel(x, y);
        } else if (kind == 1) {
            for (unsigned x = 0; x < width;) {
                const unsigned run = 1 + rng() % (1 + width / 3);
                if (rng() & 1)
                    p.fillRect(x, y, run, 1);
                x += run;
            }
        } else if (kind == 2 && y > 0) {
            for (unsigned x = 0; x < width; ++x)
                p.setPixel(std::min(width - 1, x + static_cast<unsigned>(rng() % 4)), y, p.pixel(x, y - 1) && rng() % 8 != 0);
        } else if (kind == 3) {
            std::fill(row, row + p.rowBytes(), std::uint8_t{0xFF});
        }
    }
    return p;
}

TEST(Group4, RandomRowsOfEveryWidth)
{
    TempDir dir;
    std::mt19937 rng(4);
    for (unsigned width = 1; width <= 300; ++width)
        expectRoundTrip(randomPage(rng, width, 12), dir.path("r.tif"), "width " + std::to_string(width));
    // Fax widths, and runs past the largest make-up code.
    for (unsigned width : {1728u, 2048u, 2623u, 2624u, 5121u, 9000u})
        expectRoundTrip(randomPage(rng, width, 40), dir.path("r.tif"), "width " + std::to_string(width));
    RasterPage allBlack(9000, 3);
    allBlack.fillRect(0, 0, 9000, 3);
    expectRoundTrip(allBlack, dir.path("r.tif"), "all black");
    expectRoundTrip(RasterPage(9000, 3), dir.path("r.tif"), "all white");
}

TEST(Group4, EveryPageOfTheCorpusThatDecodes)
{
    TempDir dir;
    std::vector<std::string> faxes = {SAMPLE_FAX};
    for (const auto& e : std::filesystem::directory_iterator(BAD_CORPUS_DIR))
        if (e.path().extension() == ".apf" && std::filesystem::file_size(e.path()) < 200000)
            faxes.push_back(e.path().string());
    unsigned pages = 0;
    for (const std::string& fax : faxes) {
        Unpacker u;
        kfx::exporting::forEachPage(*u, fax.c_str(), [&](const RasterPage& page, unsigned n, unsigned) {
            if (n <= 20) { // the many-page faxes repeat themselves
                expectRoundTrip(page, dir.path("c.tif"), fax + " page " + std::to_string(n));
                ++pages;
            }
            return 0;
        });
    }
    EXPECT_GT(pages, 20u);
}

} // namespace
