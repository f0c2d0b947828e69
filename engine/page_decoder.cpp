// The page decoder: walks the coded bits of one page through the decode tree
// of the current colour, one bit per step, paints runs into the line buffer
// and hands each finished line to line completion.
#include "engine/Awfaxcvt.h"
#include "engine/unpack_steps.h"

#include <algorithm>
#include <cstring>

using kfx::platform::InputFile;

namespace kfx {

namespace {

// Sets `count` pixels to black from pixel `pos` on; pixels past the buffer
// are not written.
void paintBlack(std::uint8_t* line, unsigned pos, unsigned count)
{
    constexpr unsigned kBits = kLineBufferSize * 8;
    if (pos >= kBits)
        return;
    unsigned end = std::min(pos + count, kBits);
    // Head: up to the next byte boundary.
    while (pos < end && (pos & 7) != 0) {
        line[pos >> 3] |= static_cast<std::uint8_t>(0x80u >> (pos & 7));
        ++pos;
    }
    // Whole bytes.
    const unsigned wholeEnd = end & ~7u;
    if (pos < wholeEnd) {
        std::memset(line + (pos >> 3), 0xFF, (wholeEnd - pos) >> 3);
        pos = wholeEnd;
    }
    // Tail.
    while (pos < end) {
        line[pos >> 3] |= static_cast<std::uint8_t>(0x80u >> (pos & 7));
        ++pos;
    }
}

// Advances the write position by a run of r pixels, painting it if black.
void addRun(TUnpackFax& r, unsigned run, bool black)
{
    if (run == 0)
        return;
    const unsigned pos = r.LineByte * 8 + r.LineBit;
    if (black)
        paintBlack(r.LineBuffer.data(), pos, run);
    r.LineByte = (pos + run) >> 3;
    r.LineBit = (pos + run) & 7;
}

// Fills the read buffer with the next piece of page data. Returns 0 and the
// byte count (which may be 0 for an empty chunk), 1 when plain page data is
// used up, or a negative code.
int refill(TUnpackFax& r, InputFile& file, bool chunked, std::int64_t& pageBytesRead,
           std::size_t& count)
{
    count = 0;
    std::int64_t added = 0;
    if (chunked) {
        std::uint16_t length = 0;
        if (const int e = file.readExact(&length, sizeof length))
            return -e;
        count = std::min<std::size_t>(length, kReadBufferSize);
        if (count > 0)
            if (const int e = file.readExact(r.ReadBuffer.data(), count))
                return -e;
        added = static_cast<std::int64_t>(count) + 2;
    } else {
        // A DataLength of 0 (or less) still lets one read through.
        if (pageBytesRead > 0 && pageBytesRead >= r.PageHeader.DataLength)
            return 1;
        // Reads are not cut at DataLength: the decoder stops at the
        // end-of-page sequence, not at the byte count.
        if (const int e = file.read(r.ReadBuffer.data(), kReadBufferSize, count))
            return -e;
        if (count == 0)
            return ecFaxBadFormat;
        added = static_cast<std::int64_t>(count);
    }
    pageBytesRead += added;
    addProgress(r.BytesUnpacked, added);
    return 0;
}

} // namespace

void resetLine(TUnpackFax& r)
{
    std::size_t touched = std::min<unsigned>(r.LineByte, kLineBufferSize);
    if (r.LineBit != 0 && r.LineByte < kLineBufferSize)
        ++touched;
    std::memset(r.LineBuffer.data(), 0, touched);
    r.LineByte = 0;
    r.LineBit = 0;
}

int decodePage(TUnpackFax& r, const char* fileName, unsigned page)
{
    r.BlankRun = 0;
    r.PageLines = 0;

    if (page == 0)
        return ecBadArgument;
    InputFile file;
    if (const int e = openFaxFile(file, fileName, r.FaxHeader))
        return e;
    if (page > r.FaxHeader.PageCount)
        return ecFaxBadFormat;
    if (const int e = seekPageHeader(file, r.FaxHeader, page, r.PageHeader))
        return e;
    const bool chunked = (r.PageHeader.PageFlags & pfChunked) != 0;

    r.LineBuffer.fill(0);
    r.LineByte = 0;
    r.LineBit = 0;

    const TTreeArray* tree = &r.WhiteTree;
    bool black = false;
    std::int32_t node = 0;
    unsigned eols = 0;
    std::size_t bufLen = 0;
    std::size_t bufPos = 0;
    std::int64_t pageBytesRead = 0;
    bool skipOnes = false;
    bool synchronised = false;
    int result = 0;

    while (eols < 3) {
        if (bufPos >= bufLen) {
            const int fill = refill(r, file, chunked, pageBytesRead, bufLen);
            bufPos = 0;
            if (fill != 0) {
                result = fill > 0 ? 0 : fill;
                break;
            }
            if (bufLen == 0)
                continue; // an empty chunk: go on with the next one
        }

        const std::uint8_t byte = r.ReadBuffer[bufPos++];
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((byte >> bit) & 1) {
                if (!skipOnes)
                    node = (*tree)[node].Next1;
            } else {
                skipOnes = false;
                node = (*tree)[node].Next0;
            }

            const TTreeRec& n = (*tree)[node];
            if (n.Next0 == kTreeEolLeaf) {
                if (r.LineByte != 0 || r.LineBit != 0) {
                    // Only whole lines of a known width are kept; the bits
                    // past the last whole byte are left out.
                    if (r.LineByte == kNormalLineBytes || r.LineByte == kWideLineBytes)
                        result = completeLine(r);
                    else
                        resetLine(r);
                }
                tree = &r.WhiteTree;
                black = false;
                node = 0;
                ++eols;
                synchronised = true;
                if (result < 0)
                    break;
            } else if (n.Next0 == kTreeRunLeaf) {
                if (synchronised) {
                    const auto run = static_cast<unsigned>(n.Next1);
                    if (r.LineByte + run / 8 < kLineBufferSize) {
                        addRun(r, run, black);
                        if (run < 64) {
                            black = !black;
                            tree = black ? &r.BlackTree : &r.WhiteTree;
                        }
                    }
                }
                node = 0;
                eols = 0;
            } else if (n.Next0 == 0) {
                // No code: skip 1 bits and start again at the next 0 bit.
                node = 0;
                ++r.BadCodes;
                skipOnes = true;
            }
        }
        if (result < 0)
            break;
        if (afterInputByte(r, fileName, result))
            break;
    }

    if (result == 0)
        result = flushBlankLines(r);
    reportStatus(r, fileName);
    return result;
}

} // namespace kfx
