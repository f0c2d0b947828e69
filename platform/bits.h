// Words of a bit row: the first pixel in the top bit.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kfx::platform {

// The 8 bytes at `p` as one word, the first byte's top bit its top bit.
inline std::uint64_t loadBigEndian64(const std::uint8_t* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        w = __builtin_bswap64(w);
    return w;
}

// The 8 bytes at `p` as one word, the first byte its lowest.
inline std::uint64_t loadLittleEndian64(const std::uint8_t* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

} // namespace kfx::platform
