/*
 * Checks that turnBits turns a packed one-bit image by q quarter turns, for q from 0 to 3, into a
 * destination of the size turnedSize gives. Every source pixel is compared with its turned place,
 * the unused bits of each destination row's last byte must be 0 (white), and bytes past a row's
 * pixels must keep the 0xA5 they were filled with. Source rows carry three spare bytes of random
 * noise, so reading past a row's pixels would show up.
 */
#include "engine/quarter_turn.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Bits are most significant first: x 9 reads byte 1, shifted right by 6.
bool bitAt(const std::uint8_t* row, unsigned x)
{
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Every size class the block turn treats apart: whole bytes, a partial last
// byte, a partial last band of rows, single rows and columns, and a row
// stride wider than its pixels (whose spare bytes hold noise).
TEST(QuarterTurn, EveryPixelLandsWhereTheTurnSendsItAndPaddingIsWhite)
{
    // A fixed seed keeps the noise, and any failure, repeatable.
    std::mt19937 random(7);
    const unsigned sizes[][2] = {{1, 1}, {8, 8}, {16, 8}, {9, 7}, {13, 21}, {1, 30}, {30, 1}, {64, 3}, {45, 67}};
    for (const auto& size : sizes) {
        const unsigned w = size[0], h = size[1];
        const unsigned stride = (w + 7) / 8 + 3;
        std::vector<std::uint8_t> src(std::size_t{stride} * h);
        for (auto& b : src)
            b = static_cast<std::uint8_t>(random());
        const kfx::BitRows image{src.data(), w, h, stride};
        for (int q = 0; q < 4; ++q) {
            unsigned tw = 0, th = 0;
            kfx::turnedSize(w, h, q, tw, th);
            const std::size_t dstStride = (tw + 7) / 8 + 2;
            // 0xA5 marks bytes that turnBits must not write.
            std::vector<std::uint8_t> dst(dstStride * th, 0xA5);
            kfx::turnBits(image, q, dst.data(), dstStride);
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = 0; x < w; ++x) {
                    unsigned tx = x, ty = y;
                    // One quarter turn sends (x, y) to (h - 1 - y, x): in a 9x7 image, pixel (0,
                    // 0) lands at (6, 0).
                    if (q == 1) tx = h - 1 - y, ty = x;
                    if (q == 2) tx = w - 1 - x, ty = h - 1 - y;
                    if (q == 3) tx = y, ty = w - 1 - x;
                    ASSERT_EQ(bitAt(dst.data() + ty * dstStride, tx), bitAt(src.data() + y * stride, x))
                        << w << "x" << h << " turn " << q << " pixel " << x << "," << y;
                }
            for (unsigned y = 0; y < th; ++y) {
                const std::uint8_t* row = dst.data() + y * dstStride;
                for (unsigned x = tw; x < (tw + 7) / 8 * 8; ++x)
                    ASSERT_FALSE(bitAt(row, x)) << w << "x" << h << " turn " << q << " padding";
                for (std::size_t b = (tw + 7) / 8; b < dstStride; ++b)
                    ASSERT_EQ(row[b], 0xA5) << w << "x" << h << " turn " << q << " spare byte";
            }
        }
    }
}

} // namespace
