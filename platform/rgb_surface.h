// A 32-bit colour surface over the caller's memory (0x00RRGGBB pixels), and
// the drawing the viewer needs on it.
#pragma once

#include "platform/mono_bitmap.h"

#include <cstdint>

namespace kfx::platform {

using Rgb = std::uint32_t; // 0x00RRGGBB

inline constexpr Rgb kBlack = 0x000000;
inline constexpr Rgb kWhite = 0xFFFFFF;

// A rectangle with exclusive right and bottom edges.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};

struct RgbSurface {
    Rgb* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0; // pixels per row

    Rgb& at(int x, int y) { return pixels[static_cast<std::ptrdiff_t>(y) * stride + x]; }
    Rgb at(int x, int y) const { return pixels[static_cast<std::ptrdiff_t>(y) * stride + x]; }
    PixelRect clip(PixelRect r) const;
};

void fillRect(RgbSurface& s, PixelRect r, Rgb colour);
// Complements the colour values inside r.
void invertRect(RgbSurface& s, PixelRect r);

// Maps a run of destination pixels onto source pixels: destination pixel i
// (counted from the scale origin) shows source pixels first(i) .. last(i),
// merged when there are several (shrinking). With mult/div 1/1 it is 1:1.
struct ScaleMap {
    unsigned mult = 1, div = 1;
    std::int64_t first(std::int64_t i) const { return i * div / mult; }
    std::int64_t last(std::int64_t i) const
    {
        const std::int64_t f = first(i);
        const std::int64_t l = (i + 1) * div / mult - 1;
        return l < f ? f : l;
    }
};

// Draws the part `dst` of a scaled monochrome image onto the surface: the
// surface pixel (x, y) shows the scaled image point (x + originX, y + originY)
// under the two maps. A 0 bit is drawn in `fore`, a 1 bit in `back`; pixels
// that merge while shrinking keep black (0 wins). `dst` must lie inside the
// image's scaled size.
void drawMonoScaled(RgbSurface& s, PixelRect dst, const MonoBitmap& image, std::int64_t originX,
                    std::int64_t originY, ScaleMap h, ScaleMap v, Rgb fore, Rgb back);

// As drawMonoScaled, but each surface pixel shows the share of 0 bits in the
// part of the image it covers as a colour between `back` and `fore`: a
// reduced view shows halftones and thin lines as grey rather than as solid
// black or nothing. Image pixels count by the part of that footprint they
// cover, fractions at its edges included, and at ratios other than whole
// fractions (1/2, 1/3, ...) the edges are softened by a quarter of its
// width, which keeps low the slow ripple (moire) that a halftone's pattern
// beats into against the pixel grid.
// A footprint all of one colour is exactly `fore` or `back`; along an axis
// that is enlarged, a pixel shows the one image pixel it falls in. A pixel
// depends on its position under the maps alone, never on `dst`: a part
// painted alone matches the same part of a whole paint.
void drawMonoShaded(RgbSurface& s, PixelRect dst, const MonoBitmap& image, std::int64_t originX,
                    std::int64_t originY, ScaleMap h, ScaleMap v, Rgb fore, Rgb back);

// The colour `share`/256 of the way from `back` to `fore`, per channel.
inline Rgb blendRgb(Rgb fore, Rgb back, unsigned share)
{
    Rgb out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned f = (fore >> shift) & 0xFF, b = (back >> shift) & 0xFF;
        out |= static_cast<Rgb>((f * share + b * (256 - share) + 128) >> 8) << shift;
    }
    return out;
}

} // namespace kfx::platform
