// Copy at Full Resolution: the marked part of the page at the fax's own
// pixels, whatever the zoom, with the resolution they have. The mark is in
// view pixels; the viewer keeps the page image turned as shown, so the
// scale alone maps the mark onto it, and the turn says which of the fax's
// two resolutions runs across and which down.
#pragma once

#include "app/view_logic.h"
#include "platform/mono_bitmap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kfx::app {

// A block of an image, right and bottom exclusive.
struct ImageArea {
    unsigned left = 0, top = 0, width = 0, height = 0;
    bool empty() const { return width == 0 || height == 0; }
    bool operator==(const ImageArea&) const = default;
};

// A mark in view pixels (edges inclusive, as the viewer keeps it) on an
// image of imageWidth x imageHeight shown at `scale`: the image pixels whose
// scaled picture meets the mark, clipped to the image. Empty when none.
ImageArea markedImageArea(int left, int top, int right, int bottom, const ScaleFactors& scale,
                          unsigned imageWidth, unsigned imageHeight);

// Dots per inch across and down.
struct Resolution {
    double across = 0, down = 0;
    bool operator==(const Resolution&) const = default;
};
// A page's pixels as the view holds them: 204 across; 196 lines an inch
// down for a fine page and for a normal one whose lines the view doubles
// (a normal page copies in the shape it shows, each of its lines twice,
// so that a program that ignores the resolution still shows it right), 98
// for a normal one not doubled. A quarter turn (1 or 3 clockwise) swaps the
// two.
Resolution shownResolution(bool fine, bool linesDoubled, int quarterTurns);

struct FullResolutionCopy {
    std::unique_ptr<platform::MonoBitmap> image; // 0 = black, as the viewer's images
    Resolution resolution;
    std::vector<std::uint8_t> png; // the same pixels as a 1-bit PNG, the resolution in its pHYs chunk
};
// The block `area` of `image` (the page as shown), with its resolution.
// The image is null when memory runs out or the area is empty.
FullResolutionCopy fullResolutionCopy(const platform::MonoBitmap& image, const ImageArea& area,
                                      Resolution resolution);

// The status line after the copy: "  Copied 602 x 402 pixels at 204 x 196 dpi".
std::string statusCopied(const ImageArea& area, Resolution resolution);
inline constexpr const char* kStatusNothingMarked = "  Nothing is marked to copy: drag over the page first";

} // namespace kfx::app
