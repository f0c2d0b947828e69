// Helpers shared by the image writers.
#pragma once

#include "engine/unpacker.h"
#include "engine/buffered_file.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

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

// Sets the record's store row limit for the time of a writer's decode, so
// that a page taller than the format holds fails as its lines arrive.
class StoreLimit {
public:
    StoreLimit(TUnpackFax& r, unsigned rows, int code) : r_(r), rows_(r.StoreRowLimit), code_(r.StoreLimitCode)
    {
        r_.StoreRowLimit = rows;
        r_.StoreLimitCode = code;
    }
    ~StoreLimit()
    {
        r_.StoreRowLimit = rows_;
        r_.StoreLimitCode = code_;
    }
    StoreLimit(const StoreLimit&) = delete;
    StoreLimit& operator=(const StoreLimit&) = delete;

private:
    TUnpackFax& r_;
    unsigned rows_;
    int code_;
};

// Gathers a writer's rows into blocks for the buffered file, which writes
// the whole 4096s of a large write straight to the file; row by row it would
// make one system call per 4096 bytes. Without memory for a block the rows
// go through one by one. finish() writes what is gathered; after a failure
// the file is gone and the writer must not be used.
class BlockWriter {
public:
    explicit BlockWriter(PBufferedFile& file) : file_(file), block_(new (std::nothrow) std::uint8_t[kBlock]) {}
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    int put(const void* data, unsigned n)
    {
        if (!block_ || n >= kBlock)
            return finishThen(data, n);
        if (used_ + n > kBlock)
            if (const int e = finish())
                return e;
        std::memcpy(block_.get() + used_, data, n);
        used_ += n;
        return 0;
    }

    int finish()
    {
        const unsigned n = used_;
        used_ = 0;
        return n == 0 ? 0 : bfWrite(file_, block_.get(), n);
    }

private:
    int finishThen(const void* data, unsigned n)
    {
        if (const int e = finish())
            return e;
        return bfWrite(file_, data, n);
    }

    static constexpr unsigned kBlock = 64 * 1024;
    PBufferedFile& file_;
    std::unique_ptr<std::uint8_t[]> block_;
    unsigned used_ = 0;
};

// The rules of a writer's output: it must not replace the input, keeps an
// existing file when the record says so, and belongs to the record's set of
// outputs when there is one.
inline platform::OutputRules outputRules(const TUnpackFax& Unpack, const char* InFileName)
{
    return {InFileName, Unpack.KeepExistingOutput, Unpack.Outputs};
}

// A white row of the current page's whole width, as the store keeps rows
// (1 = black, unless the record inverts): what a page without lines
// becomes in the formats that cannot hold an image without rows.
inline std::vector<std::uint8_t> blankRow(const TUnpackFax& Unpack)
{
    const unsigned width = (Unpack.PageHeader.PageFlags & pfWide) ? kWideLineBytes : kNormalLineBytes;
    return std::vector<std::uint8_t>(width, Unpack.Invert ? 0xFF : 0x00);
}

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
