// The thumbnail of page 1, made as the page is decoded, on a fuzzed fax.
// The input is the fax file whole, so that a fax is its own seed; its last
// byte also chooses the size. A thumbnail has the size it must have, and as
// much black in all as the picture thumbnailPixels makes of the whole page
// (it shades by the part of each page pixel a thumbnail pixel covers, that
// one by whole pixels). Its PNG, read back by libpng, is that picture again.
#include "export/fax_pages.h"
#include "export/png_writer.h"
#include "fuzz/fuzz_support.h"

#include <png.h>

#include <algorithm>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const unsigned kSizes[] = {1, 16, 64, 260};
    const unsigned thumbSize = kSizes[data[size - 1] % 4];
    kfx::fuzz::MemFile file(data, size);
    kfx::exporting::GreyImage image;
    const int result = kfx::exporting::thumbnailOfFirstPage(file.path(), thumbSize, image);
    if (result > 0)
        std::abort();
    if (result < 0) {
        if (!image.pixels.empty())
            std::abort(); // a failure hands back no picture
        return 0;
    }
    if (image.width < 1 || image.height < 1 || image.width > thumbSize || image.height > thumbSize ||
        image.pixels.size() != std::size_t{image.width} * image.height)
        std::abort();
    // The PNG of it reads back, by libpng, as the very same picture.
    const std::vector<std::uint8_t> png = kfx::exporting::encodeGreyPng(image.pixels, image.width, image.height);
    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&read, png.data(), png.size()))
        std::abort();
    read.format = PNG_FORMAT_GRAY;
    if (read.width != image.width || read.height != image.height)
        std::abort();
    std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(read));
    if (!png_image_finish_read(&read, nullptr, back.data(), 0, nullptr) || back != image.pixels)
        std::abort();

    // The whole page, as the writers see it.
    std::unique_ptr<TUnpackFax> u;
    upInitFaxUnpacker(u, nullptr, nullptr);
    upOptionsOff(*u, ufYield);
    kfx::exporting::GreyImage whole;
    unsigned lines = 0;
    const int e = kfx::exporting::forEachPage(*u, file.path(), [&](const kfx::RasterPage& page, unsigned, unsigned) {
        lines = page.height;
        whole.pixels = kfx::exporting::thumbnailPixels(page.bits, page.rowBytes(), page.height, page.highResolution,
                                                       thumbSize, whole.width, whole.height);
        return 1; // page 1 is enough
    });
    if (e != 1)
        return 0; // a later page the writers refuse
    if (whole.width != image.width || whole.height != image.height)
        std::abort();
    const auto darkness = [](const kfx::exporting::GreyImage& picture) {
        double dark = 0;
        for (const std::uint8_t p : picture.pixels)
            dark += 255 - p;
        return dark / static_cast<double>(picture.pixels.size());
    };
    const double dark = darkness(image), wantDark = darkness(whole);
    if (thumbSize >= 64 && lines > 0 && std::abs(dark - wantDark) > 0.05 * wantDark + 2)
        std::abort();
    return 0;
}
