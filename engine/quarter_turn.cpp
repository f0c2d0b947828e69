#include "engine/quarter_turn.h"

#include <array>
#include <cstring>

namespace kfx {

namespace {

// An 8 x 8 block of bits, row 0 in the top byte and column 0 in each byte's
// top bit, transposed: row j of the result is column j of the block.
std::uint64_t transpose8(std::uint64_t x)
{
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    x ^= t ^ (t << 28);
    return x;
}

constexpr std::array<std::uint8_t, 256> kReversed = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        for (unsigned i = 0; i < 8; ++i)
            r |= ((b >> i) & 1u) << (7 - i);
        table[b] = static_cast<std::uint8_t>(r);
    }
    return table;
}();

// Byte `column` of eight source rows, `rows[0]` in the top byte; a null row
// (past the image's edge) gives 0.
std::uint64_t gather(const std::uint8_t* const rows[8], std::size_t column)
{
    std::uint64_t x = 0;
    for (int i = 0; i < 8; ++i)
        x = (x << 8) | (rows[i] ? rows[i][column] : 0u);
    return x;
}

// A quarter turn. Each band of eight source rows makes one byte column of
// the turned image: clockwise, the band of the rows that land in the
// column's eight pixels, last row first, counting from the image's foot
// so that a height that is not a multiple of 8 leaves the missing rows in
// the column bytes' low bits, past the turned width.
void quarterTurn(const BitRows& src, bool clockwise, std::uint8_t* dst, std::size_t dstStride)
{
    const unsigned w = src.width, h = src.height;
    const std::size_t columns = (w + 7) / 8;
    const std::size_t bands = (h + 7) / 8;
    const std::uint8_t* rows[8];
    for (std::size_t band = 0; band < bands; ++band) {
        for (int i = 0; i < 8; ++i) {
            // Clockwise, column byte `band` holds rows h-1-8*band down to
            // h-8-8*band; counter-clockwise rows 8*band up to 8*band+7.
            const std::int64_t y = clockwise ? std::int64_t{h} - 1 - 8 * std::int64_t(band) - i
                                             : 8 * std::int64_t(band) + i;
            rows[i] = y >= 0 && y < std::int64_t{h} ? src.bits + std::size_t(y) * src.stride : nullptr;
        }
        for (std::size_t c = 0; c < columns; ++c) {
            const std::uint64_t t = transpose8(gather(rows, c));
            for (unsigned j = 0; j < 8; ++j) {
                const unsigned x = static_cast<unsigned>(c * 8 + j);
                if (x >= w)
                    break;
                const unsigned to = clockwise ? x : w - 1 - x;
                dst[std::size_t{to} * dstStride + band] = static_cast<std::uint8_t>(t >> (56 - 8 * j));
            }
        }
    }
}

// A half turn: rows in reverse order, each row's bits reversed and moved
// up by the padding of its last byte.
void halfTurn(const BitRows& src, std::uint8_t* dst, std::size_t dstStride)
{
    const unsigned w = src.width, h = src.height;
    const std::size_t bytes = (w + 7) / 8;
    const unsigned shift = static_cast<unsigned>(bytes * 8 - w);
    for (unsigned y = 0; y < h; ++y) {
        const std::uint8_t* in = src.bits + std::size_t{y} * src.stride;
        std::uint8_t* out = dst + std::size_t{h - 1 - y} * dstStride;
        if (shift == 0) {
            for (std::size_t i = 0; i < bytes; ++i)
                out[i] = kReversed[in[bytes - 1 - i]];
            continue;
        }
        for (std::size_t i = 0; i < bytes; ++i) {
            const unsigned here = kReversed[in[bytes - 1 - i]];
            const unsigned next = i + 1 < bytes ? kReversed[in[bytes - 2 - i]] : 0u;
            out[i] = static_cast<std::uint8_t>((here << shift) | (next >> (8 - shift)));
        }
    }
}

} // namespace

void turnBits(const BitRows& src, int quarters, std::uint8_t* dst, std::size_t dstStride)
{
    switch (quarters & 3) {
    case 0: {
        const std::size_t bytes = (src.width + 7) / 8;
        const auto last = static_cast<std::uint8_t>(0xFF00u >> (src.width - 8 * (bytes - 1)));
        for (unsigned y = 0; y < src.height && bytes != 0; ++y) {
            std::uint8_t* out = dst + std::size_t{y} * dstStride;
            std::memcpy(out, src.bits + std::size_t{y} * src.stride, bytes);
            out[bytes - 1] &= last;
        }
        break;
    }
    case 1: quarterTurn(src, true, dst, dstStride); break;
    case 2: halfTurn(src, dst, dstStride); break;
    case 3: quarterTurn(src, false, dst, dstStride); break;
    }
}

} // namespace kfx
