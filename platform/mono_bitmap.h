// Monochrome bitmaps: 1 bit per pixel, pixel 0 of a row in bit 0x80 of its
// first byte, rows padded to a multiple of 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kfx::platform {

class MonoBitmap {
public:
    // Bytes per row of a bitmap `width` pixels wide.
    static std::size_t strideFor(unsigned width) { return ((std::size_t{width} + 15) / 16) * 2; }

    // A zero-filled bitmap, or null when it cannot be made (no memory, or a
    // size beyond what the platform allows).
    static std::unique_ptr<MonoBitmap> create(unsigned width, unsigned height);
    // A bitmap whose rows are copied from `bits` (rows of `stride` bytes).
    static std::unique_ptr<MonoBitmap> create(unsigned width, unsigned height,
                                              const std::uint8_t* bits, std::size_t stride);

    unsigned width() const { return width_; }
    unsigned height() const { return height_; }
    std::size_t stride() const { return stride_; }

    std::uint8_t* row(unsigned y) { return bits_.data() + y * stride_; }
    const std::uint8_t* row(unsigned y) const { return bits_.data() + y * stride_; }
    const std::vector<std::uint8_t>& bits() const { return bits_; }

    bool pixel(unsigned x, unsigned y) const
    {
        return (row(y)[x >> 3] & (0x80u >> (x & 7))) != 0;
    }
    void setPixel(unsigned x, unsigned y, bool on);

private:
    MonoBitmap(unsigned width, unsigned height);

    unsigned width_;
    unsigned height_;
    std::size_t stride_;
    std::vector<std::uint8_t> bits_;
};

// Largest width or height of a bitmap.
inline constexpr unsigned kMaxBitmapSide = 1u << 20;
// Largest number of bytes of a bitmap's rows.
inline constexpr std::size_t kMaxBitmapBytes = std::size_t{1} << 31;

// How pixels merged while shrinking combine.
enum class MergeRule {
    KeepZero, // AND of the bits: a 0 bit wins
    KeepOne,  // OR of the bits: a 1 bit wins
};

// Stretches the whole of `src` onto the whole of `dst`. Shrinking merges
// neighbouring pixels by `rule`; enlarging repeats pixels.
void stretchBitmap(const MonoBitmap& src, MonoBitmap& dst, MergeRule rule);

} // namespace kfx::platform
