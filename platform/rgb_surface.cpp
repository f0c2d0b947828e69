#include "platform/rgb_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

namespace {

// The source columns, first and last, of each destination column of `dst`,
// clamped to the image.
std::vector<std::pair<unsigned, unsigned>> sourceColumns(PixelRect dst, const MonoBitmap& image, std::int64_t originX,
                                                         ScaleMap h)
{
    const auto lastX = static_cast<std::int64_t>(image.width()) - 1;
    std::vector<std::pair<unsigned, unsigned>> cols(static_cast<std::size_t>(dst.right - dst.left));
    for (int x = dst.left; x < dst.right; ++x) {
        const std::int64_t i = x + originX;
        cols[static_cast<std::size_t>(x - dst.left)] = {
            static_cast<unsigned>(std::clamp<std::int64_t>(h.first(i), 0, lastX)),
            static_cast<unsigned>(std::clamp<std::int64_t>(h.last(i), 0, lastX))};
    }
    return cols;
}

// The source rows, first and last, of destination row j, clamped to the
// image.
std::pair<unsigned, unsigned> sourceRows(std::int64_t j, const MonoBitmap& image, ScaleMap v)
{
    const auto lastY = static_cast<std::int64_t>(image.height()) - 1;
    return {static_cast<unsigned>(std::clamp<std::int64_t>(v.first(j), 0, lastY)),
            static_cast<unsigned>(std::clamp<std::int64_t>(v.last(j), 0, lastY))};
}

} // namespace

void drawMonoScaled(RgbSurface& s, PixelRect dst, const MonoBitmap& image, std::int64_t originX,
                    std::int64_t originY, ScaleMap h, ScaleMap v, Rgb fore, Rgb back)
{
    dst = s.clip(dst);
    if (dst.empty())
        return;
    const std::vector<std::pair<unsigned, unsigned>> cols = sourceColumns(dst, image, originX, h);
    std::vector<std::uint8_t> merged(image.stride());
    for (int y = dst.top; y < dst.bottom; ++y) {
        const auto [r0, r1] = sourceRows(y + originY, image, v);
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

namespace {

// Weights in 4096ths of a destination pixel along each axis: the weights of
// a pixel's footprint multiply to a sum of exactly 2^24, so a footprint all
// white or all black is exactly `back` or `fore`, and the share is a shift.
constexpr unsigned kWeightBits = 12;
constexpr std::uint32_t kWeightOne = 1u << kWeightBits;

// Calls f(source pixel, weight) for each source pixel that destination
// pixel i draws on along one axis, its footprint [i * div, (i + 1) * div) /
// mult in source pixels:
// - enlarged (a footprint within one source pixel): the pixel its start
//   falls in, whole, so that pixels stay crisp;
// - reduced by a whole fraction (1/2, 1/3, ...): every footprint is the same
//   block of whole pixels, each pixel counting alike: the block's share;
// - reduced by any other ratio: the footprints straddle source pixels at a
//   phase that drifts across the page, and an average over them with hard
//   edges lets that drift beat against a halftone's pattern as a slow
//   ripple. The footprint's edges are softened over a quarter of its width
//   (a box of the footprint's width smoothed by one of a quarter of it),
//   which calms the ripple and costs strokes hardly any sharpness.
// A weight is the difference of the kernel's integral, rounded, at the
// source pixel's two edges: the weights sum to kWeightOne exactly, and they
// depend on i alone, never on the part being painted, so a part painted
// alone matches a whole repaint. Source pixels beyond the image are its
// edge pixel.
template <typename F>
void forEachTap(std::int64_t i, ScaleMap map, std::int64_t size, F&& f)
{
    auto edgeClamped = [size](std::int64_t c) { return std::clamp<std::int64_t>(c, 0, size - 1); };
    if (map.div <= map.mult) {
        f(edgeClamped(i * map.div / map.mult), kWeightOne);
        return;
    }
    if (map.div % map.mult == 0) {
        const std::int64_t block = map.div / map.mult, first = i * block;
        for (std::int64_t k = 0; k < block; ++k)
            f(edgeClamped(first + k), static_cast<std::uint32_t>(((k + 1) * kWeightOne + block / 2) / block -
                                                                 (k * kWeightOne + block / 2) / block));
        return;
    }
    const double width = double(map.div) / map.mult;
    const double soft = width / 4;
    const double a = double(i * map.div) / map.mult, b = a + width;
    // The integral up to u of the softening box's share at u: 0 before it,
    // a parabola across it, a line after it.
    auto ramp = [soft](double u) {
        return u <= -soft / 2 ? 0.0 : u >= soft / 2 ? u : (u + soft / 2) * (u + soft / 2) / (2 * soft);
    };
    const auto c0 = static_cast<std::int64_t>(std::floor(a - soft / 2));
    const auto c1 = static_cast<std::int64_t>(std::ceil(b + soft / 2)) - 1;
    std::uint32_t before = 0;
    for (std::int64_t c = c0; c <= c1; ++c) {
        const double edge = double(c + 1);
        const std::uint32_t at =
            c == c1 ? kWeightOne
                    : static_cast<std::uint32_t>(std::lround((ramp(edge - a) - ramp(edge - b)) / width * kWeightOne));
        f(edgeClamped(c), at - before);
        before = at;
    }
}

// A pixel's share of white is rounded to 1024ths before it becomes a
// colour: finer than a colour channel's steps, so the mean grey stays true.
constexpr unsigned kShadeBits = 10;
constexpr unsigned kShades = 1u << kShadeBits;

// blendRgb in 1024ths.
Rgb blendShade(Rgb fore, Rgb back, unsigned share)
{
    Rgb out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned f = (fore >> shift) & 0xFF, b = (back >> shift) & 0xFF;
        out |= static_cast<Rgb>((f * share + b * (kShades - share) + kShades / 2) >> kShadeBits) << shift;
    }
    return out;
}

// Eight 16-bit lanes, one a source column: the vertical sums of a byte.
using Lanes = std::uint16_t __attribute__((vector_size(16)));

// Each byte's bits spread over eight lanes, all ones where the bit is set,
// the byte's top bit first.
struct ByteLanes {
    alignas(16) std::uint16_t lanes[256][8];
    constexpr ByteLanes() : lanes{}
    {
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned k = 0; k < 8; ++k)
                lanes[b][k] = (b & (0x80u >> k)) ? 0xFFFF : 0;
    }
};
constexpr ByteLanes kByteLanes;

// sums[8 * k + bit] (+)= weight for each set bit of bytes[k]: a source row's
// white pixels weighed by that row's share of the destination row.
template <bool kAdd>
void weighRow(const std::uint8_t* bytes, std::size_t count, std::uint16_t weight, std::uint16_t* sums)
{
    for (std::size_t k = 0; k < count; ++k) {
        Lanes spread;
        std::memcpy(&spread, kByteLanes.lanes[bytes[k]], sizeof spread);
        spread &= weight;
        if constexpr (kAdd) {
            Lanes sum;
            std::memcpy(&sum, sums + 8 * k, sizeof sum);
            spread += sum;
        }
        std::memcpy(sums + 8 * k, &spread, sizeof spread);
    }
}

// The destination columns of one paint: for each, its first source column
// (counted from the first byte read) and `taps` weights, zero beyond its
// footprint.
struct ColumnTaps {
    std::size_t firstByte = 0; // of the image row
    std::size_t bytes = 0;     // read of each row
    unsigned taps = 0;
    std::vector<std::uint32_t> first;
    std::vector<std::uint16_t> weights;
};

ColumnTaps columnTaps(PixelRect dst, const MonoBitmap& image, std::int64_t originX, ScaleMap h)
{
    const std::int64_t width = image.width();
    const auto count = static_cast<std::size_t>(dst.right - dst.left);
    ColumnTaps t;
    std::vector<std::int64_t> firstColumn(count);
    std::int64_t low = width, high = 0;
    for (std::size_t k = 0; k < count; ++k) {
        std::int64_t lo = width, hi = -1;
        forEachTap(dst.left + originX + static_cast<std::int64_t>(k), h, width, [&](std::int64_t c, std::uint32_t) {
            lo = std::min(lo, c);
            hi = std::max(hi, c);
        });
        firstColumn[k] = lo;
        low = std::min(low, lo);
        high = std::max(high, hi);
        t.taps = std::max(t.taps, static_cast<unsigned>(hi - lo + 1));
    }
    t.firstByte = static_cast<std::size_t>(low / 8);
    t.bytes = static_cast<std::size_t>(high / 8) + 1 - t.firstByte;
    t.first.resize(count);
    t.weights.assign(count * t.taps, 0);
    for (std::size_t k = 0; k < count; ++k) {
        t.first[k] = static_cast<std::uint32_t>(firstColumn[k] - static_cast<std::int64_t>(8 * t.firstByte));
        std::uint16_t* w = &t.weights[k * t.taps];
        forEachTap(dst.left + originX + static_cast<std::int64_t>(k), h, width, [&](std::int64_t c, std::uint32_t weight) {
            w[c - firstColumn[k]] = static_cast<std::uint16_t>(w[c - firstColumn[k]] + weight);
        });
    }
    return t;
}

// Each destination pixel of a row: its columns' vertical sums weighed
// across, as a share of white in 1024ths, turned into its colour.
template <unsigned kTaps>
void shadeRow(const ColumnTaps& t, const std::uint16_t* sums, const Rgb* colours, Rgb* out, std::size_t count)
{
    const unsigned taps = kTaps ? kTaps : t.taps;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint16_t* v = sums + t.first[k];
        const std::uint16_t* w = &t.weights[k * taps];
        std::uint32_t sum = 0;
        for (unsigned i = 0; i < taps; ++i)
            sum += std::uint32_t{v[i]} * w[i];
        out[k] = colours[(sum + (1u << (2 * kWeightBits - kShadeBits - 1))) >> (2 * kWeightBits - kShadeBits)];
    }
}

} // namespace

void drawMonoShaded(RgbSurface& s, PixelRect dst, const MonoBitmap& image, std::int64_t originX,
                    std::int64_t originY, ScaleMap h, ScaleMap v, Rgb fore, Rgb back)
{
    dst = s.clip(dst);
    if (dst.empty() || image.width() == 0 || image.height() == 0)
        return;
    // Each source pixel counts by its share of the destination pixel's
    // footprint (forEachTap), down and across alike: first down, each
    // source row's bytes added into weighed column sums, then across.
    const auto width = static_cast<std::size_t>(dst.right - dst.left);
    const ColumnTaps cols = columnTaps(dst, image, originX, h);
    // The columns read, and room for the last column's taps beyond them.
    std::vector<std::uint16_t> sums(8 * cols.bytes + cols.taps + 8, 0);
    std::vector<Rgb> colours(kShades + 1);
    for (unsigned white = 0; white <= kShades; ++white)
        colours[white] = blendShade(fore, back, kShades - white);
    const std::int64_t height = image.height();
    for (int y = dst.top; y < dst.bottom; ++y) {
        bool first = true;
        forEachTap(y + originY, v, height, [&](std::int64_t r, std::uint32_t weight) {
            const std::uint8_t* row = image.row(static_cast<unsigned>(r)) + cols.firstByte;
            if (first)
                weighRow<false>(row, cols.bytes, static_cast<std::uint16_t>(weight), sums.data());
            else
                weighRow<true>(row, cols.bytes, static_cast<std::uint16_t>(weight), sums.data());
            first = false;
        });
        Rgb* out = &s.at(dst.left, y);
        switch (cols.taps) {
        case 2: shadeRow<2>(cols, sums.data(), colours.data(), out, width); break;
        case 3: shadeRow<3>(cols, sums.data(), colours.data(), out, width); break;
        case 4: shadeRow<4>(cols, sums.data(), colours.data(), out, width); break;
        case 5: shadeRow<5>(cols, sums.data(), colours.data(), out, width); break;
        case 6: shadeRow<6>(cols, sums.data(), colours.data(), out, width); break;
        default: shadeRow<0>(cols, sums.data(), colours.data(), out, width); break;
        }
    }
}

} // namespace kfx::platform
