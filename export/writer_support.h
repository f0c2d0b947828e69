// Helpers shared by the image writers.
#pragma once

#include "engine/Awfaxcvt.h"

#include <cstdint>

namespace kfx {

// Releases the record's page store when it goes out of scope, so that every
// way out of a writer releases it.
class StoreRelease {
public:
    explicit StoreRelease(TUnpackFax& r) : r_(r) {}
    ~StoreRelease() { upReleaseStore(r_); }
    StoreRelease(const StoreRelease&) = delete;
    StoreRelease& operator=(const StoreRelease&) = delete;

private:
    TUnpackFax& r_;
};

inline void put16(std::uint8_t* p, unsigned v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace kfx
