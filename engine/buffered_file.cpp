/*
 * Buffers output bytes in a 4096-byte array in a heap record and passes them to the platform
 * output file that bfCreate opens and bfClose completes. bfWrite fills the buffer; once a write
 * would reach its size, bfWrite tops it up, flushes it and writes whole buffers' worth straight
 * through. bfFlush, bfSeek and bfClose empty the buffer first. A failed write or seek calls
 * bfAbort, which discards the file and empties the record pointer, so later calls return
 * -kErrNotOpen.
 */
#include "engine/buffered_file.h"

#include "platform/error_codes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

using kfx::platform::kErrNotOpen;

namespace {

// Writes straight to the file; a failure abandons the output.
int writeThrough(PBufferedFile& F, const std::uint8_t* data, std::size_t n)
{
    // On failure F is emptied through bfAbort, so every caller that gets a negative code back has
    // lost its record.
    if (const int e = F->File.write(data, n)) {
        bfAbort(F);
        return -e;
    }
    return 0;
}

} // namespace

int bfCreate(PBufferedFile& F, const char* FileName, const kfx::platform::OutputRules& Rules)
{
    // Emptied first so that F stays empty on any failure below.
    F.reset();
    PBufferedFile f(new (std::nothrow) TBufferedFile);
    if (!f)
        return ecOutOfMemory;
    if (const int e = f->File.create(FileName, Rules))
        return -e;
    f->FileName = FileName;
    F = std::move(f);
    return 0;
}

int bfWrite(PBufferedFile& F, const void* Data, unsigned Count)
{
    if (!F)
        return -kErrNotOpen;
    if (Count == 0)
        return 0; // nothing to add (and Data may be null)
    const auto* data = static_cast<const std::uint8_t*>(Data);
    // The test is strictly less, so a write that would exactly fill the buffer goes below. For
    // example, BufCount 4000 and Count 96 copy 96 bytes, flush 4096 and leave 0 buffered.
    if (F->BufCount + Count < kBufferedFileSize) {
        std::memcpy(F->BufData.data() + F->BufCount, data, Count);
        F->BufCount = static_cast<std::uint16_t>(F->BufCount + Count);
        return 0;
    }
    std::size_t rest = Count;
    if (F->BufCount != 0) {
        const std::size_t top = kBufferedFileSize - F->BufCount;
        std::memcpy(F->BufData.data() + F->BufCount, data, top);
        F->BufCount = kBufferedFileSize;
        if (const int e = bfFlush(F))
            return e;
        data += top;
        rest -= top;
    }
    // Whole buffers' worth go straight to the file: rest 10000 writes 8192 bytes and buffers 1808.
    const std::size_t whole = rest - rest % kBufferedFileSize;
    if (whole != 0) {
        if (const int e = writeThrough(F, data, whole))
            return e;
        data += whole;
        rest -= whole;
    }
    std::memcpy(F->BufData.data(), data, rest);
    F->BufCount = static_cast<std::uint16_t>(rest);
    return 0;
}

int bfFlush(PBufferedFile& F)
{
    if (!F)
        return -kErrNotOpen;
    if (F->BufCount == 0)
        return 0;
    if (const int e = writeThrough(F, F->BufData.data(), F->BufCount))
        return e;
    F->BufCount = 0;
    return 0;
}

int bfSeek(PBufferedFile& F, std::int32_t Pos)
{
    if (const int e = bfFlush(F))
        return e;
    if (const int e = F->File.seek(Pos)) {
        bfAbort(F);
        return -e;
    }
    return 0;
}

std::int32_t bfPos(const PBufferedFile& F)
{
    if (!F)
        return -kErrNotOpen;
    // Clamped to the int32 maximum so that a large file never reads as negative.
    const std::int64_t pos = F->File.position() + F->BufCount;
    return static_cast<std::int32_t>(std::min<std::int64_t>(pos, std::numeric_limits<std::int32_t>::max()));
}

int bfClose(PBufferedFile& F)
{
    if (const int e = bfFlush(F))
        return e;
    const int e = F->File.close(); // a failure removes the temporary file
    F.reset();
    return -e;
}

void bfAbort(PBufferedFile& F)
{
    if (!F)
        return;
    F->File.discard();
    F.reset();
}
