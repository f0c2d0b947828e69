// Turning page images by quarter turns.
#pragma once

#include "engine/unpacker.h"

#include <cstdint>

namespace kfx::viewer {

struct PixelPoint {
    std::int64_t x = 0, y = 0;
    bool operator==(const PixelPoint&) const = default;
};

// Where the pixel (x, y) of an image `width` x `height`, its rows padded to
// `paddedWidth` pixels, lands under turn `code` (as rotateImage turns it):
// clockwise to column height-1-y of row x; counter-clockwise to column y of
// row paddedWidth-1-x; the half turn to (width-1-x, height-1-y).
PixelPoint turnedPixel(int code, std::int64_t x, std::int64_t y, unsigned width, unsigned height,
                       unsigned paddedWidth);

// Where a page's upright image lies in the image as turned, through every
// turn it took: a quarter turn that pads the rows may shift the picture,
// so the turns are followed one by one, not told by the last rotation alone.
class TurnFrame {
public:
    // The image was turned by `code`; it was width x height, its rows
    // padded to paddedWidth pixels, before.
    void turn(int code, unsigned width, unsigned height, unsigned paddedWidth);
    PixelPoint map(std::int64_t x, std::int64_t y) const;
    // The upright rectangle [left, right) x [top, bottom) in the turned image.
    void mapRect(std::int64_t& left, std::int64_t& top, std::int64_t& right, std::int64_t& bottom) const;

private:
    // turned = (xx * x + xy * y + dx, yx * x + yy * y + dy)
    std::int64_t xx_ = 1, xy_ = 0, dx_ = 0, yx_ = 0, yy_ = 1, dy_ = 0;
};

// Turns the entry's image by `code`: 1 a quarter turn clockwise, 2 a half
// turn, 3 a quarter turn counter-clockwise. Images hold 0 for black. A
// quarter turn makes an image as wide as the old height and as high as the
// old padded row (16-pixel groups); rows that no source pixel feeds are
// white. The half turn is exact. An entry without image turns without work.
// 0, or -8 when memory runs out (the image is then unchanged).
int rotateImage(TMemoryBitmapDesc& entry, int code);

} // namespace kfx::viewer
