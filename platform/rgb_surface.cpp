#include "platform/rgb_surface.h"

#include "platform/bits.h"

#include <algorithm>
#include <bit>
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

// Adds to sums[k] the 1 bits of `row` in columns cols[k].first to
// .second, the first bit of a byte the most significant. The row is padded
// with 8 bytes beyond its last. With the processor's population count
// where it has one.
__attribute__((target_clones("popcnt", "default"))) void addOnes(const std::uint8_t* row,
                                                                const std::pair<unsigned, unsigned>* cols,
                                                                std::size_t n, std::uint32_t* sums)
{
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned c1 = cols[k].second;
        unsigned count = 0;
        for (unsigned c = cols[k].first; c <= c1;) {
            const unsigned take = std::min(c1 - c + 1, 57u);
            const std::uint64_t w = loadBigEndian64(row + (c >> 3)) << (c & 7);
            count += static_cast<unsigned>(__builtin_popcountll(w >> (64 - take)));
            c += take;
        }
        sums[k] += count;
    }
}

} // namespace

void drawMonoShaded(RgbSurface& s, PixelRect dst, const MonoBitmap& image, std::int64_t originX,
                    std::int64_t originY, ScaleMap h, ScaleMap v, Rgb fore, Rgb back)
{
    dst = s.clip(dst);
    if (dst.empty())
        return;
    const auto width = static_cast<std::size_t>(dst.right - dst.left);
    const std::vector<std::pair<unsigned, unsigned>> cols = sourceColumns(dst, image, originX, h);
    std::vector<std::uint8_t> padded(image.stride() + 8, 0);
    std::vector<std::uint32_t> white(width);
    for (int y = dst.top; y < dst.bottom; ++y) {
        const auto [r0, r1] = sourceRows(y + originY, image, v);
        std::fill(white.begin(), white.end(), 0);
        for (unsigned r = r0; r <= r1; ++r) {
            std::memcpy(padded.data(), image.row(r), image.stride());
            addOnes(padded.data(), cols.data(), width, white.data());
        }
        const unsigned rows = r1 - r0 + 1;
        Rgb* out = &s.at(dst.left, y);
        for (std::size_t k = 0; k < width; ++k) {
            const unsigned area = rows * (cols[k].second - cols[k].first + 1);
            const unsigned ones = white[k];
            // 1 bits are white: the share of black, in 256ths.
            out[k] = ones == area ? back
                     : ones == 0  ? fore
                                  : blendRgb(fore, back, static_cast<unsigned>((std::uint64_t{area - ones} * 256 + area / 2) / area));
        }
    }
}

} // namespace kfx::platform
