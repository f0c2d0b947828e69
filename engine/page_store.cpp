// The page store: decoded lines collected into a growable block of slots,
// compacted into rows at the end, and turned into a bitmap or left as rows
// for the image writers. Scaling is applied here too.
#include "engine/unpacker.h"
#include "engine/quarter_turn.h"
#include "engine/unpack_steps.h"

#include <algorithm>
#include <cstring>
#include <new>

using kfx::platform::MergeRule;
using kfx::platform::MonoBitmap;

namespace kfx {

namespace {

constexpr unsigned kBlockSlots = 1024;

std::uint8_t whiteByte(const TUnpackFax& r)
{
    return r.Invert ? 0xFF : 0x00;
}

// Gives the store memory of `capacity` bytes, its bytes copied whole: the
// vector's own reallocation moves them one at a time through the allocator,
// which cost more than decoding the page.
void moveStore(StoreBytes& bytes, std::size_t capacity)
{
    StoreBytes moved;
    moved.reserve(capacity);
    moved.resize(bytes.size());
    if (!bytes.empty())
        std::memcpy(moved.data(), bytes.data(), bytes.size());
    moved.swap(bytes);
}

// Starts a store in the memory the record holds. Pages of a file get room
// for a long page at once; memory not written to costs nothing.
int startStore(TUnpackFax& r)
{
    r.StoreHandle.clear();
    r.StoreLines = 0;
    r.StoreBlocks = 0;
    r.SlotWidth = r.StoreWide ? kWideLineBytes : kNormalLineBytes;
    r.StoreWidth = r.StoreFullWidth ? r.SlotWidth : 1;
    try {
        r.StoreHandle.reserve(std::size_t{r.SlotWidth} * kBlockSlots * (r.StoreReused ? 4 : 1));
    } catch (const std::bad_alloc&) {
        upReleaseStore(r);
        return ecOutOfMemory;
    }
    return 0;
}

int storeLine(TUnpackFax& r, const std::uint8_t* data, unsigned len)
{
    // A row beyond the output's limit fails before any memory goes to it.
    if (r.StoreRowLimit != 0 &&
        (std::uint64_t{r.StoreLines} + 1) * r.VertMult / std::max(1u, r.VertDiv) > r.StoreRowLimit)
        return r.StoreLimitCode;
    if (r.StoreLines % kBlockSlots == 0)
        ++r.StoreBlocks;
    // Slots are added 64 at a time; the memory grows geometrically.
    const std::size_t need = (std::size_t{r.StoreLines} + 1) * r.SlotWidth;
    if (r.StoreHandle.size() < need) {
        try {
            const std::size_t size = need + std::size_t{63} * r.SlotWidth;
            if (r.StoreHandle.capacity() < size)
                moveStore(r.StoreHandle, std::max(size, 2 * r.StoreHandle.size()));
            r.StoreHandle.resize(size);
        } catch (const std::bad_alloc&) {
            upReleaseStore(r);
            return ecOutOfMemory;
        }
    }
    const std::uint8_t white = whiteByte(r);
    std::uint8_t* slot = r.StoreHandle.data() + std::size_t{r.StoreLines} * r.SlotWidth;
    const unsigned n = std::min(len, r.SlotWidth);
    if (n > 0) {
        std::memcpy(slot, data, n);
        std::memset(slot + n, white, r.SlotWidth - n);
    } else {
        std::memset(r.BlankLine.data(), white, r.SlotWidth);
        std::memcpy(slot, r.BlankLine.data(), r.SlotWidth);
    }
    ++r.StoreLines;
    r.StoreWidth = std::max(r.StoreWidth, upUsedBytes(slot, n, white));
    return 0;
}

// Moves the slots together into rows of the used width, rounded up to an
// even byte count; slots of that width are rows already. Memory beyond the
// rows is given back when it is more than a block, unless the next page of
// the file will fill it again.
int compactStore(TUnpackFax& r)
{
    const unsigned used = r.StoreWidth;
    const unsigned rowBytes = (used + 1) & ~1u;
    std::uint8_t* base = r.StoreHandle.data();
    if (rowBytes != r.SlotWidth) {
        for (unsigned i = 0; i < r.StoreLines; ++i) {
            std::uint8_t* row = base + std::size_t{i} * rowBytes;
            std::memmove(row, base + std::size_t{i} * r.SlotWidth, used);
            if (used != rowBytes)
                row[used] = whiteByte(r);
        }
    }
    const std::size_t size = std::size_t{rowBytes} * r.StoreLines;
    r.StoreHandle.resize(size);
    if (!r.StoreReused && r.StoreHandle.capacity() - size > std::size_t{r.SlotWidth} * kBlockSlots) {
        try {
            moveStore(r.StoreHandle, size);
        } catch (const std::bad_alloc&) {
            upReleaseStore(r);
            return ecOutOfMemory;
        }
    }
    r.StoreWidth = rowBytes;
    return 0;
}

void clearBitmap(TUnpackFax& r)
{
    r.Bitmap.reset();
    r.BmpWidth = 0;
    r.BmpHeight = 0;
}

// Stretches the bitmap to the scaled size. Merged pixels keep black: black is
// 0 in inverted bitmaps and 1 in stores.
int scaleBitmap(TUnpackFax& r)
{
    const std::uint64_t w = std::uint64_t{r.BmpWidth} * r.HorizMult / r.HorizDiv;
    const std::uint64_t h = std::uint64_t{r.BmpHeight} * r.VertMult / r.VertDiv;
    if (w == 0 || h == 0) {
        // Scaled down to nothing: an empty result.
        clearBitmap(r);
        r.StoreLines = 0;
        return 0;
    }
    if (w > kfx::platform::kMaxBitmapSide || h > kfx::platform::kMaxBitmapSide)
        return ecCantMakeBitmap;
    std::unique_ptr<MonoBitmap> scaled =
        MonoBitmap::create(static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!scaled)
        return ecCantMakeBitmap;
    stretchBitmap(*r.Bitmap, *scaled, r.Invert ? MergeRule::KeepZero : MergeRule::KeepOne);
    r.Bitmap = std::move(scaled);
    r.BmpWidth = static_cast<unsigned>(w);
    r.BmpHeight = static_cast<unsigned>(h);
    r.StoreLines = static_cast<unsigned>(h);
    return 0;
}

// The end step of a store operation.
int finishStore(TUnpackFax& r)
{
    clearBitmap(r);
    if (r.StoreLines == 0) {
        upReleaseStore(r);
        return 0;
    }
    if (const int e = compactStore(r))
        return e;
    const bool scaling = upScalingInForce(r);
    if (r.ToBuffer && !scaling)
        return 0;

    r.Bitmap = MonoBitmap::create(r.StoreWidth * 8, r.StoreLines, r.StoreHandle.data(),
                                  r.StoreWidth);
    const unsigned lines = r.StoreLines;
    upReleaseStore(r);
    if (!r.Bitmap)
        return ecCantMakeBitmap;
    r.BmpWidth = r.Bitmap->width();
    r.BmpHeight = lines;
    r.StoreLines = lines;
    if (scaling)
        if (const int e = scaleBitmap(r)) {
            clearBitmap(r);
            return e;
        }
    if (r.ToBuffer) {
        // Back to rows, each the scaled width rounded up to 16 pixels.
        if (r.Bitmap) {
            r.StoreWidth = static_cast<unsigned>(r.Bitmap->stride());
            r.StoreLines = r.Bitmap->height();
            try {
                r.StoreHandle.assign(r.Bitmap->bits().begin(), r.Bitmap->bits().end());
            } catch (const std::bad_alloc&) {
                clearBitmap(r);
                upReleaseStore(r);
                return ecOutOfMemory;
            }
        }
        clearBitmap(r);
    }
    return 0;
}

// Turns the store's rows by `quarters`, the rows' padding included. Rows
// stay an even number of bytes wide; the pixels past the turned image's
// width are white.
int turnStore(TUnpackFax& r, unsigned quarters)
{
    r.StoreTurn = 0;
    quarters &= 3;
    if (quarters == 0 || r.StoreLines == 0 || r.StoreHandle.empty())
        return 0;
    const unsigned width = r.StoreWidth * 8, height = r.StoreLines;
    unsigned turnedWidth = 0, turnedHeight = 0;
    turnedSize(width, height, static_cast<int>(quarters), turnedWidth, turnedHeight);
    // A format's row limit holds for the page as written.
    if (r.StoreRowLimit != 0 && turnedHeight > r.StoreRowLimit) {
        upReleaseStore(r);
        return r.StoreLimitCode;
    }
    const unsigned pixelBytes = (turnedWidth + 7) / 8;
    const unsigned rowBytes = (pixelBytes + 1) & ~1u;
    StoreBytes turned;
    try {
        turned.resize(std::size_t{rowBytes} * turnedHeight);
    } catch (const std::bad_alloc&) {
        upReleaseStore(r);
        return ecOutOfMemory;
    }
    turnBits({r.StoreHandle.data(), width, height, r.StoreWidth}, static_cast<int>(quarters), turned.data(),
             rowBytes);
    // turnBits leaves the pixels past the width 0; a store that holds 0 for
    // black wants them 1.
    const std::uint8_t white = whiteByte(r);
    const unsigned spareBits = pixelBytes * 8 - turnedWidth;
    const auto spareMask = static_cast<std::uint8_t>((1u << spareBits) - 1);
    for (unsigned y = 0; y < turnedHeight; ++y) {
        std::uint8_t* row = turned.data() + std::size_t{y} * rowBytes;
        if (white != 0)
            row[pixelBytes - 1] |= spareMask;
        if (rowBytes != pixelBytes)
            row[pixelBytes] = white;
    }
    r.StoreHandle.swap(turned);
    r.StoreWidth = rowBytes;
    r.StoreLines = turnedHeight;
    r.StoreTurn = static_cast<std::uint8_t>(quarters);
    return 0;
}

// Swaps the store's callback in for a store operation and puts the caller's
// back, with ToBuffer and Invert off, on every way out.
class StoreOperation {
public:
    StoreOperation(TUnpackFax& r, bool toBuffer) : r_(r)
    {
        r_.SavedOutputLine = r_.OutputLine;
        r_.OutputLine = upPutMemoryBitmapLine;
        r_.ToBuffer = toBuffer;
    }
    ~StoreOperation()
    {
        r_.OutputLine = r_.SavedOutputLine;
        r_.SavedOutputLine = nullptr;
        r_.ToBuffer = false;
        r_.StoreReused = false;
        r_.Invert = false;
    }
    StoreOperation(const StoreOperation&) = delete;
    StoreOperation& operator=(const StoreOperation&) = delete;

    // On failure the store and any bitmap are released.
    int fail(int e)
    {
        upReleaseStore(r_);
        clearBitmap(r_);
        return e;
    }

private:
    TUnpackFax& r_;
};

// Progress and slot width of a single page.
int preparePage(TUnpackFax& r, const char* fileName, unsigned page, bool resetProgress)
{
    TPageHeaderRec header{};
    if (resetProgress) {
        r.BytesUnpacked = 0;
        r.BytesToUnpack = 0;
    }
    if (const int e = pageHeaderOf(r, fileName, page, header))
        return e;
    if (resetProgress)
        r.BytesToUnpack = header.DataLength;
    r.StoreWide = (header.PageFlags & pfWide) != 0;
    return 0;
}

int prepareFile(TUnpackFax& r, const char* fileName)
{
    if (const int e = upGetFaxHeader(&r, fileName, r.FaxHeader))
        return e;
    if (r.FaxHeader.PageCount == 0)
        return ecNoPages;
    return upTotalsPass(r, fileName);
}

int runStore(TUnpackFax& r, StoreOperation& op, const char* fileName, unsigned page)
{
    int e = page == 0 ? decodeAllPages(r, fileName) : decodePage(r, fileName, page);
    if (e >= 0)
        e = outputControl(r, lfEnding);
    return e < 0 ? op.fail(e) : 0;
}

int unpackToBitmap(TUnpackFax& r, const char* fileName, unsigned page, TMemoryBitmapDesc& desc,
                   bool invert)
{
    if (page != 0)
        r.CurPage = page;
    StoreOperation op(r, false);
    // The bitmap's own limit, checked as lines arrive.
    const unsigned savedLimit = r.StoreRowLimit;
    const int savedCode = r.StoreLimitCode;
    if (r.StoreRowLimit == 0 || r.StoreRowLimit > kfx::platform::kMaxBitmapSide) {
        r.StoreRowLimit = kfx::platform::kMaxBitmapSide;
        r.StoreLimitCode = ecCantMakeBitmap;
    }
    struct RestoreLimit {
        TUnpackFax& r;
        unsigned limit;
        int code;
        ~RestoreLimit()
        {
            r.StoreRowLimit = limit;
            r.StoreLimitCode = code;
        }
    } restore{r, savedLimit, savedCode};
    int e = page != 0 ? preparePage(r, fileName, page, true) : prepareFile(r, fileName);
    if (e == 0)
        e = outputControl(r, lfStarting);
    if (e < 0)
        return op.fail(e);
    r.Invert = invert;
    if (const int f = runStore(r, op, fileName, page))
        return f;
    desc.Width = r.BmpWidth;
    desc.Height = r.BmpHeight;
    desc.Bitmap = std::move(r.Bitmap);
    clearBitmap(r);
    return 0;
}

} // namespace

// Decodes every page of the file into line completion; the first failure
// ends the loop.
int decodeAllPages(TUnpackFax& r, const char* fileName)
{
    const InputHold held(r);
    for (unsigned page = 1; page <= r.FaxHeader.PageCount; ++page) {
        r.CurPage = page;
        if (const int e = decodePage(r, fileName, page); e < 0)
            return e;
    }
    return 0;
}

int unpackScaled(TUnpackFax& r, const char* fileName, unsigned page)
{
    // The output-line callback sees pages as stored.
    const PageTurnsAside asStored(r);
    const int e = page != 0 ? upUnpackPageToBuffer(r, fileName, page, false)
                            : upUnpackFileToBuffer(r, fileName);
    if (e != 0)
        return e;
    int result = outputControl(r, lfStarting);
    for (unsigned i = 0; i < r.StoreLines && result >= 0; ++i)
        if (r.OutputLine != nullptr)
            result = r.OutputLine(r, 0, r.StoreHandle.data() + std::size_t{i} * r.StoreWidth,
                                  r.StoreWidth, r.CurPage);
    upReleaseStore(r);
    if (result < 0)
        return result;
    return outputControl(r, lfEnding);
}

} // namespace kfx

using namespace kfx;

bool upScalingInForce(const TUnpackFax& Unpack)
{
    return Unpack.HorizMult != Unpack.HorizDiv || Unpack.VertMult != Unpack.VertDiv;
}

unsigned upUsedBytes(const std::uint8_t* Line, unsigned Len, std::uint8_t White)
{
    // Looked for eight bytes at a time from the end.
    unsigned used = Len;
    const std::uint64_t whiteWord = 0x0101010101010101ULL * White;
    while (used >= 8) {
        std::uint64_t word;
        std::memcpy(&word, Line + used - 8, 8);
        if (word != whiteWord)
            break;
        used -= 8;
    }
    while (used > 0 && Line[used - 1] == White)
        --used;
    return used;
}

void upReleaseStore(TUnpackFax& Unpack)
{
    StoreBytes().swap(Unpack.StoreHandle);
    Unpack.StoreBlocks = 0;
    Unpack.StoreLines = 0;
}

std::int32_t upPutMemoryBitmapLine(TUnpackFax& Unpack, std::uint16_t Flags,
                                   const std::uint8_t* Data, unsigned Len, unsigned /*PageNum*/)
{
    if (Flags & lfStarting)
        return startStore(Unpack);
    if (Flags & lfEnding)
        return finishStore(Unpack);
    return storeLine(Unpack, Data, Len);
}

int upUnpackPageToBitmap(TUnpackFax& Unpack, const char* FileName, unsigned Page,
                         TMemoryBitmapDesc& Desc, bool Invert)
{
    if (Page == 0)
        return ecBadArgument;
    return unpackToBitmap(Unpack, FileName, Page, Desc, Invert);
}

int upUnpackFileToBitmap(TUnpackFax& Unpack, const char* FileName, TMemoryBitmapDesc& Desc,
                         bool Invert)
{
    return unpackToBitmap(Unpack, FileName, 0, Desc, Invert);
}

int upUnpackPageToBuffer(TUnpackFax& Unpack, const char* FileName, unsigned Page,
                         bool PartOfFile)
{
    if (Page == 0)
        return ecBadArgument;
    Unpack.CurPage = Page;
    StoreOperation op(Unpack, true);
    Unpack.StoreReused = PartOfFile;
    Unpack.StoreTurn = 0;
    int e = preparePage(Unpack, FileName, Page, !PartOfFile);
    if (e == 0)
        e = outputControl(Unpack, lfStarting);
    if (e < 0)
        return op.fail(e);
    if (const int f = runStore(Unpack, op, FileName, Page))
        return f;
    return turnStore(Unpack, upPageTurn(Unpack, Page));
}

int upUnpackFileToBuffer(TUnpackFax& Unpack, const char* FileName)
{
    StoreOperation op(Unpack, true);
    Unpack.StoreTurn = 0;
    int e = prepareFile(Unpack, FileName);
    // Pages stacked one under another cannot each take a turn of their own.
    const unsigned pages = Unpack.FaxHeader.PageCount;
    if (e == 0 && pages > 1 && upAnyPageTurned(Unpack, pages))
        e = ecBadArgument;
    if (e == 0)
        e = outputControl(Unpack, lfStarting);
    if (e < 0)
        return op.fail(e);
    if (const int f = runStore(Unpack, op, FileName, 0))
        return f;
    return turnStore(Unpack, upPageTurn(Unpack, 1));
}

unsigned upPageTurn(const TUnpackFax& Unpack, unsigned Page)
{
    return Page >= 1 && Page <= Unpack.PageTurns.size() ? Unpack.PageTurns[Page - 1] & 3u : 0u;
}

bool upAnyPageTurned(const TUnpackFax& Unpack, unsigned Pages)
{
    for (unsigned p = 1; p <= Pages; ++p)
        if (upPageTurn(Unpack, p) != 0)
            return true;
    return false;
}
