// Helpers of the export tests.
#pragma once

#include "export/writers.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>

namespace kfx::test {

inline std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline unsigned le16(const Bytes& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8);
}

// Puts rows straight into a record's page store, as a decode would leave them.
inline void fillStore(TUnpackFax& r, unsigned width, unsigned lines, std::uint8_t fill = 0)
{
    r.StoreHandle.assign(std::size_t{width} * lines, fill);
    r.StoreWidth = width;
    r.StoreLines = lines;
}

} // namespace kfx::test
