// Turning page images by quarter turns.
#pragma once

#include "engine/unpacker.h"

namespace kfx::viewer {

// Turns the entry's image by `code`: 1 a quarter turn clockwise, 2 a half
// turn, 3 a quarter turn counter-clockwise. Images hold 0 for black. A
// quarter turn makes an image as wide as the old height and as high as the
// old padded row (16-pixel groups); rows that no source pixel feeds are
// white. The half turn is exact. An entry without image turns without work.
// 0, or -8 when memory runs out (the image is then unchanged).
int rotateImage(TMemoryBitmapDesc& entry, int code);

} // namespace kfx::viewer
