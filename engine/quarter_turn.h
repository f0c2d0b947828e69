// Turning 1-bit images by quarter turns, eight rows by eight columns at a
// time: the writers' turned pages, the viewer's turns and the pictures
// given to text recognition all turn here.
#pragma once

#include "engine/run_coding.h"

#include <cstddef>
#include <cstdint>

namespace kfx {

// Turns `src` clockwise by `quarters` quarter turns (taken modulo 4) into
// `dst`, whose rows are `dstStride` bytes apart: a quarter turn makes an
// image src.height wide and src.width high, a half turn one of src's size.
// Pixel (x, y) goes to (height-1-y, x) a quarter turn clockwise, to
// (x', y') = (width-1-x, height-1-y) a half turn, and to (y, width-1-x) a
// quarter turn counter-clockwise (quarters 3). The bits of dst's rows past
// its width, in the bytes that hold its pixels, are 0; bytes of a row past
// those are left as they are. No turn copies the rows.
void turnBits(const BitRows& src, int quarters, std::uint8_t* dst, std::size_t dstStride);

// The width and height of `width` x `height` after `quarters` quarter turns.
inline void turnedSize(unsigned width, unsigned height, int quarters, unsigned& outWidth, unsigned& outHeight)
{
    const bool across = (quarters & 1) != 0;
    outWidth = across ? height : width;
    outHeight = across ? width : height;
}

} // namespace kfx
