#include "viewer/rotation.h"

#include <cstring>

using kfx::platform::MonoBitmap;

namespace kfx::viewer {

namespace {

bool bitAt(const std::uint8_t* row, unsigned x)
{
    return (row[x >> 3] & (0x80u >> (x & 7))) != 0;
}

void setBit(std::uint8_t* row, unsigned x)
{
    row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80u >> (x & 7)));
}

// A quarter turn: clockwise moves (x, y) to column H-1-y of row x;
// counter-clockwise to column y of row 8S-1-x.
std::unique_ptr<MonoBitmap> quarterTurn(const MonoBitmap& src, bool clockwise)
{
    const unsigned w = src.width();
    const unsigned h = src.height();
    const auto paddedWidth = static_cast<unsigned>(src.stride() * 8);
    std::unique_ptr<MonoBitmap> dst = MonoBitmap::create(h, paddedWidth); // all black
    if (!dst)
        return nullptr;
    for (unsigned y = 0; y < h; ++y) {
        const std::uint8_t* row = src.row(y);
        const unsigned col = clockwise ? h - 1 - y : y;
        for (unsigned x = 0; x < w; ++x)
            if (bitAt(row, x))
                setBit(dst->row(clockwise ? x : paddedWidth - 1 - x), col);
    }
    // The rows that come from the source's row padding are white.
    const unsigned first = clockwise ? w : 0;
    const unsigned last = clockwise ? paddedWidth : paddedWidth - w;
    for (unsigned r = first; r < last; ++r)
        std::memset(dst->row(r), 0xFF, dst->stride());
    return dst;
}

std::unique_ptr<MonoBitmap> halfTurn(const MonoBitmap& src)
{
    const unsigned w = src.width();
    const unsigned h = src.height();
    std::unique_ptr<MonoBitmap> dst = MonoBitmap::create(w, h);
    if (!dst)
        return nullptr;
    for (unsigned y = 0; y < h; ++y) {
        const std::uint8_t* in = src.row(y);
        std::uint8_t* out = dst->row(h - 1 - y);
        for (unsigned x = 0; x < w; ++x)
            if (bitAt(in, x))
                setBit(out, w - 1 - x);
    }
    return dst;
}

} // namespace

int rotateImage(TMemoryBitmapDesc& entry, int code)
{
    if (!entry.Bitmap || code % 4 == 0)
        return 0;
    const MonoBitmap& src = *entry.Bitmap;
    std::unique_ptr<MonoBitmap> turned =
        code == 2 ? halfTurn(src) : quarterTurn(src, code == 1);
    if (!turned)
        return ecOutOfMemory;
    entry.Width = turned->width();
    entry.Height = turned->height();
    entry.Bitmap = std::move(turned);
    return 0;
}

} // namespace kfx::viewer
