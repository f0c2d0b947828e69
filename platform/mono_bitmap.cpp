/*
 * Builds monochrome bitmaps and scales one onto another. Both create functions check the sizes
 * against the platform limits before allocating, and a failed allocation becomes null; the copying
 * one then fills each row from the caller's bits. stretchBitmap maps each destination row and
 * column to a span of source indexes, merges that span of rows byte by byte, then tests the merged
 * bits across each column span.
 */
#include "platform/mono_bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kfx::platform {

MonoBitmap::MonoBitmap(unsigned width, unsigned height)
    : width_(width), height_(height), stride_(strideFor(width)), bits_(stride_ * height, 0)
{
}

std::unique_ptr<MonoBitmap> MonoBitmap::create(unsigned width, unsigned height)
{
    // Checked before allocating, so an oversized request yields null rather than an attempt at a
    // huge allocation.
    if (width == 0 || height == 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        strideFor(width) * height > kMaxBitmapBytes)
        return nullptr;
    try {
        return std::unique_ptr<MonoBitmap>(new MonoBitmap(width, height));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<MonoBitmap> MonoBitmap::create(unsigned width, unsigned height,
                                               const std::uint8_t* bits, std::size_t stride)
{
    std::unique_ptr<MonoBitmap> bm = create(width, height);
    if (!bm)
        return nullptr;
    // At most the shorter stride is copied per row: a narrower source leaves the row's tail zero.
    const std::size_t n = std::min(stride, bm->stride_);
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(bm->row(y), bits + y * stride, n);
    return bm;
}

void MonoBitmap::setPixel(unsigned x, unsigned y, bool on)
{
    // Example: x = 10 sets bit 0x20 of byte 1.
    const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
    if (on)
        row(y)[x >> 3] |= mask;
    else
        row(y)[x >> 3] &= static_cast<std::uint8_t>(~mask);
}

namespace {

// For each destination index, the first and one-past-last source index it
// covers: several when shrinking, one (repeated) when enlarging.
std::vector<std::pair<unsigned, unsigned>> spans(unsigned src, unsigned dst)
{
    std::vector<std::pair<unsigned, unsigned>> out(dst);
    for (unsigned i = 0; i < dst; ++i) {
        // Example: 5 onto 2 gives spans [0,2) and [2,5); 2 onto 5 gives [0,1) three times, then
        // [1,2) twice.
        const auto first = static_cast<unsigned>(std::uint64_t{i} * src / dst);
        const auto last = static_cast<unsigned>(std::uint64_t{i + 1} * src / dst);
        out[i] = {first, std::max(last, first + 1)};
    }
    return out;
}

} // namespace

void stretchBitmap(const MonoBitmap& src, MonoBitmap& dst, MergeRule rule)
{
    const auto cols = spans(src.width(), dst.width());
    const auto rows = spans(src.height(), dst.height());
    const bool keepOne = rule == MergeRule::KeepOne;
    std::vector<std::uint8_t> merged(src.stride());
    for (unsigned y = 0; y < dst.height(); ++y) {
        // Merge the source rows of this destination row, byte by byte.
        const auto [r0, r1] = rows[y];
        std::memcpy(merged.data(), src.row(r0), merged.size());
        for (unsigned r = r0 + 1; r < r1; ++r) {
            const std::uint8_t* s = src.row(r);
            for (std::size_t i = 0; i < merged.size(); ++i)
                merged[i] = keepOne ? (merged[i] | s[i]) : (merged[i] & s[i]);
        }
        std::uint8_t* out = dst.row(y);
        // Cleared first, so only on-pixels need setting and the padding bits stay zero.
        std::memset(out, 0, dst.stride());
        for (unsigned x = 0; x < dst.width(); ++x) {
            const auto [c0, c1] = cols[x];
            // Starts at the losing value; the first source bit equal to the winning one decides
            // the pixel, so one set bit suffices with KeepOne and one clear bit with KeepZero.
            bool on = !keepOne;
            for (unsigned c = c0; c < c1; ++c) {
                const bool bit = (merged[c >> 3] & (0x80u >> (c & 7))) != 0;
                if (bit == keepOne) {
                    on = keepOne;
                    break;
                }
            }
            if (on)
                out[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
        }
    }
}

} // namespace kfx::platform
