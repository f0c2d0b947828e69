#include "platform/rgb_surface.h"

#include <algorithm>
#include <vector>

namespace kfx::platform {

PixelRect RgbSurface::clip(PixelRect r) const
{
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, width);
    r.bottom = std::min(r.bottom, height);
    return r;
}

void fillRect(RgbSurface& s, PixelRect r, Rgb colour)
{
    r = s.clip(r);
    for (int y = r.top; y < r.bottom; ++y)
        std::fill_n(&s.at(r.left, y), r.right - r.left, colour);
}

void invertRect(RgbSurface& s, PixelRect r)
{
    r = s.clip(r);
    for (int y = r.top; y < r.bottom; ++y) {
        Rgb* p = &s.at(r.left, y);
        for (int x = 0; x < r.right - r.left; ++x)
            p[x] ^= 0xFFFFFF;
    }
}

void drawMonoScaled(RgbSurface& s, PixelRect dst, const MonoBitmap& image, std::int64_t originX,
                    std::int64_t originY, ScaleMap h, ScaleMap v, Rgb fore, Rgb back)
{
    dst = s.clip(dst);
    if (dst.empty())
        return;
    const auto lastX = static_cast<std::int64_t>(image.width()) - 1;
    const auto lastY = static_cast<std::int64_t>(image.height()) - 1;
    // Source columns of each destination column, clamped to the image.
    std::vector<std::pair<unsigned, unsigned>> cols(static_cast<std::size_t>(dst.right - dst.left));
    for (int x = dst.left; x < dst.right; ++x) {
        const std::int64_t i = x + originX;
        cols[static_cast<std::size_t>(x - dst.left)] = {
            static_cast<unsigned>(std::clamp<std::int64_t>(h.first(i), 0, lastX)),
            static_cast<unsigned>(std::clamp<std::int64_t>(h.last(i), 0, lastX))};
    }
    std::vector<std::uint8_t> merged(image.stride());
    for (int y = dst.top; y < dst.bottom; ++y) {
        const std::int64_t j = y + originY;
        const auto r0 = static_cast<unsigned>(std::clamp<std::int64_t>(v.first(j), 0, lastY));
        const auto r1 = static_cast<unsigned>(std::clamp<std::int64_t>(v.last(j), 0, lastY));
        const std::uint8_t* row = image.row(r0);
        if (r1 > r0) {
            std::copy(row, row + image.stride(), merged.begin());
            for (unsigned r = r0 + 1; r <= r1; ++r) {
                const std::uint8_t* other = image.row(r);
                for (std::size_t b = 0; b < merged.size(); ++b)
                    merged[b] &= other[b];
            }
            row = merged.data();
        }
        Rgb* out = &s.at(dst.left, y);
        for (std::size_t k = 0; k < cols.size(); ++k) {
            const auto [c0, c1] = cols[k];
            bool white = true;
            for (unsigned c = c0; c <= c1 && white; ++c)
                white = (row[c >> 3] & (0x80u >> (c & 7))) != 0;
            out[k] = white ? back : fore;
        }
    }
}

} // namespace kfx::platform
