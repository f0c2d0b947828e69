/*
 * Turns a mark drawn in view pixels into the matching block of the shown page's own pixels and
 * copies that block twice: as a bitmap where 0 is black, and as a 1-bit PNG that carries its dots
 * per inch. markedImageArea undoes the view's scale to find the block, and shownResolution picks
 * the dots per inch from fineness, line doubling and turn. fullResolutionCopy then cuts and
 * encodes the block, and statusCopied reports it.
 */
#include "app/full_resolution_copy.h"

#include "export/png_writer.h"

#include <algorithm>
#include <cstring>

namespace kfx::app {

namespace {

// The image pixels [first, end) under view pixels left..right (inclusive)
// at mult/div: pixel x shows on [x * mult / div, (x + 1) * mult / div).
std::pair<std::int64_t, std::int64_t> imageSpan(std::int64_t left, std::int64_t right, std::uint32_t mult,
                                                std::uint32_t div)
{
    // first rounds down and end rounds up, so an image pixel only partly under the mark is
    // included: at 150% (mult 3, div 2), view pixels 4..8 give first 8 / 3 = 2 and end (18 + 2) /
    // 3 = 6.
    const std::int64_t first = left * div / mult;
    const std::int64_t end = ((right + 1) * std::int64_t{div} + mult - 1) / mult;
    return {first, end};
}

} // namespace

ImageArea markedImageArea(int left, int top, int right, int bottom, const ScaleFactors& scale,
                          unsigned imageWidth, unsigned imageHeight)
{
    // Zero factors are refused here because imageSpan divides by mult.
    if (right < left || bottom < top || scale.hMult == 0 || scale.hDiv == 0 || scale.vMult == 0 ||
        scale.vDiv == 0)
        return {};
    // A mark that reaches left of or above the page starts at image pixel 0.
    auto [x0, x1] = imageSpan(std::max(left, 0), right, scale.hMult, scale.hDiv);
    auto [y0, y1] = imageSpan(std::max(top, 0), bottom, scale.vMult, scale.vDiv);
    x1 = std::min<std::int64_t>(x1, imageWidth);
    y1 = std::min<std::int64_t>(y1, imageHeight);
    // A negative right or bottom puts the whole mark off the page; x1 <= x0 when the mark starts
    // past the image's far edge.
    if (right < 0 || bottom < 0 || x1 <= x0 || y1 <= y0)
        return {};
    return {static_cast<unsigned>(x0), static_cast<unsigned>(y0), static_cast<unsigned>(x1 - x0),
            static_cast<unsigned>(y1 - y0)};
}

Resolution shownResolution(bool fine, bool linesDoubled, int quarterTurns)
{
    const Resolution upright{204, fine || linesDoubled ? 196.0 : 98.0};
    // An odd turn swaps the two values, and -1 counts as odd since -1 % 2 is -1: a doubled normal
    // page turned once gives 196 across and 204 down.
    return quarterTurns % 2 != 0 ? Resolution{upright.down, upright.across} : upright;
}

FullResolutionCopy fullResolutionCopy(const platform::MonoBitmap& image, const ImageArea& area,
                                      Resolution resolution)
{
    FullResolutionCopy copy;
    copy.resolution = resolution;
    // A block reaching outside the image leaves the copy with its resolution but no image and no
    // PNG.
    if (area.empty() || area.left + area.width > image.width() || area.top + area.height > image.height())
        return copy;
    copy.image = platform::MonoBitmap::create(area.width, area.height);
    if (!copy.image)
        return copy;
    // Whole bytes when the block starts on one, else pixel by pixel.
    for (unsigned y = 0; y < area.height; ++y) {
        const std::uint8_t* from = image.row(area.top + y);
        std::uint8_t* to = copy.image->row(y);
        // Whole bytes are copied here, so the last byte can hold pixels past the block's edge;
        // only the PNG rows below clear them.
        if (area.left % 8 == 0) {
            std::memcpy(to, from + area.left / 8, (area.width + 7) / 8);
        } else {
            for (unsigned x = 0; x < area.width; ++x)
                copy.image->setPixel(x, y, image.pixel(area.left + x, area.top + y));
        }
    }
    // The PNG wants 1 for black: each byte inverted, the bits past the width
    // white (0) again.
    const std::size_t rowBytes = (area.width + 7) / 8;
    std::vector<std::uint8_t> rows(rowBytes * area.height);
    // Keeps the top width % 8 bits of the last byte: width 10 gives 0xFF00 >> 2 = 0x3FC0, cast to
    // 0xC0, and a multiple of 8 shifts by 8 to keep 0xFF.
    const auto lastMask = static_cast<std::uint8_t>(0xFF00u >> (area.width % 8 == 0 ? 8 : area.width % 8));
    for (unsigned y = 0; y < area.height; ++y) {
        const std::uint8_t* from = copy.image->row(y);
        std::uint8_t* to = rows.data() + y * rowBytes;
        for (std::size_t b = 0; b < rowBytes; ++b)
            to[b] = static_cast<std::uint8_t>(~from[b]);
        to[rowBytes - 1] &= lastMask;
    }
    copy.png = exporting::encodeBilevelPng(rows.data(), area.width, area.height,
                                           static_cast<unsigned>(rowBytes), resolution.across, resolution.down);
    return copy;
}

std::string statusCopied(const ImageArea& area, Resolution resolution)
{
    // Adds 0.5 before truncating, so 195.6 shows as 196.
    const auto dpi = [](double d) { return std::to_string(static_cast<int>(d + 0.5)); };
    return "  Copied " + std::to_string(area.width) + " \u00D7 " + std::to_string(area.height) + " pixels at " +
           dpi(resolution.across) + " \u00D7 " + dpi(resolution.down) + " dpi";
}

} // namespace kfx::app
