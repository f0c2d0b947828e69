#include "viewer/rotation.h"

#include "engine/quarter_turn.h"

#include <algorithm>
#include <cstring>

using kfx::platform::MonoBitmap;

namespace kfx::viewer {

PixelPoint turnedPixel(int code, std::int64_t x, std::int64_t y, unsigned width, unsigned height,
                       unsigned paddedWidth)
{
    switch (code & 3) {
    case 1: return {std::int64_t{height} - 1 - y, x};
    case 2: return {std::int64_t{width} - 1 - x, std::int64_t{height} - 1 - y};
    case 3: return {y, std::int64_t{paddedWidth} - 1 - x};
    default: return {x, y};
    }
}

void TurnFrame::turn(int code, unsigned width, unsigned height, unsigned paddedWidth)
{
    // Each turn is affine: its effect on the origin and on the two unit
    // steps gives its matrix, composed after the turns before.
    const PixelPoint o = turnedPixel(code, 0, 0, width, height, paddedWidth);
    const PixelPoint ex = turnedPixel(code, 1, 0, width, height, paddedWidth);
    const PixelPoint ey = turnedPixel(code, 0, 1, width, height, paddedWidth);
    const std::int64_t axx = ex.x - o.x, axy = ey.x - o.x, ayx = ex.y - o.y, ayy = ey.y - o.y;
    const TurnFrame before = *this;
    xx_ = axx * before.xx_ + axy * before.yx_;
    xy_ = axx * before.xy_ + axy * before.yy_;
    dx_ = axx * before.dx_ + axy * before.dy_ + o.x;
    yx_ = ayx * before.xx_ + ayy * before.yx_;
    yy_ = ayx * before.xy_ + ayy * before.yy_;
    dy_ = ayx * before.dx_ + ayy * before.dy_ + o.y;
}

PixelPoint TurnFrame::map(std::int64_t x, std::int64_t y) const
{
    return {xx_ * x + xy_ * y + dx_, yx_ * x + yy_ * y + dy_};
}

void TurnFrame::mapRect(std::int64_t& left, std::int64_t& top, std::int64_t& right, std::int64_t& bottom) const
{
    if (right <= left || bottom <= top)
        return;
    // The corner pixels, inclusive, then the edges exclusive again.
    const PixelPoint a = map(left, top), b = map(right - 1, bottom - 1);
    left = std::min(a.x, b.x);
    top = std::min(a.y, b.y);
    right = std::max(a.x, b.x) + 1;
    bottom = std::max(a.y, b.y) + 1;
}

namespace {

// A quarter turn of the whole padded rows: clockwise moves (x, y) to
// column H-1-y of row x; counter-clockwise to column y of row 8S-1-x.
std::unique_ptr<MonoBitmap> quarterTurn(const MonoBitmap& src, bool clockwise)
{
    const unsigned w = src.width();
    const unsigned h = src.height();
    const auto paddedWidth = static_cast<unsigned>(src.stride() * 8);
    std::unique_ptr<MonoBitmap> dst = MonoBitmap::create(h, paddedWidth); // all black
    if (!dst)
        return nullptr;
    turnBits({src.bits().data(), paddedWidth, h, static_cast<unsigned>(src.stride())}, clockwise ? 1 : 3,
             dst->row(0), dst->stride());
    // The rows that come from the source's row padding are white.
    const unsigned first = clockwise ? w : 0;
    const unsigned last = clockwise ? paddedWidth : paddedWidth - w;
    for (unsigned r = first; r < last; ++r)
        std::memset(dst->row(r), 0xFF, dst->stride());
    return dst;
}

std::unique_ptr<MonoBitmap> halfTurn(const MonoBitmap& src)
{
    std::unique_ptr<MonoBitmap> dst = MonoBitmap::create(src.width(), src.height());
    if (!dst)
        return nullptr;
    turnBits({src.bits().data(), src.width(), src.height(), static_cast<unsigned>(src.stride())}, 2, dst->row(0),
             dst->stride());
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
