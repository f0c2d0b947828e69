#include "engine/run_coding.h"

#include "engine/code_tables.h"
#include "engine/page_runs.h"
#include "platform/bits.h"

#include <array>
#include <cstring>

namespace kfx {

namespace {

constexpr unsigned kLargestMakeup = RunCodeTables::kLargestMakeup;

constexpr std::uint32_t kEol = 1;
constexpr unsigned kEolLength = 12;

// The most bytes a row's codes take, given its changing elements: a run
// codes in at most 25 bits, a mode in 3 more, a long run 2 bytes more per
// 2560 pixels.
std::size_t rowBound(unsigned changes, unsigned width)
{
    return std::size_t{changes + 2} * 8 + (width / kLargestMakeup + 1) * 4 + 8;
}

} // namespace

RunCodeTables::RunCodeTables()
{
    const CodeTables& t = printedCodeTables();
    for (int black = 0; black < 2; ++black) {
        const TermCodeTable& term = black ? t.BlackTermCodes : t.WhiteTermCodes;
        const MakeupCodeTable& makeup = black ? t.BlackMakeupCodes : t.WhiteMakeupCodes;
        for (unsigned r = 0; r < kJoinedRuns; ++r) {
            const TCodeRec& c = term[r % 64];
            Code j{c.Value, c.Length};
            if (r >= 64) {
                const TCodeRec& m = makeup[r / 64 - 1];
                j = {(std::uint32_t{m.Value} << c.Length) | c.Value, std::uint32_t{m.Length} + c.Length};
            }
            runs[black][r] = j;
        }
        largestMakeup[black] = {makeup.back().Value, makeup.back().Length};
    }
}

const RunCodeTables kRunCodes;

unsigned changingElements(const std::uint8_t* row, unsigned width, unsigned* out)
{
    unsigned n = 0;
    const unsigned bytes = (width + 7) / 8;
    std::uint64_t before = 0; // the last pixel of the word before, in bit 0
    for (unsigned at = 0; at < bytes; at += 8) {
        std::uint64_t w;
        if (bytes - at >= 8) {
            w = platform::loadBigEndian64(row + at);
        } else {
            std::uint8_t tail[8] = {};
            std::memcpy(tail, row + at, bytes - at);
            w = platform::loadBigEndian64(tail);
        }
        std::uint64_t changes = w ^ ((w >> 1) | (before << 63));
        before = w & 1;
        const unsigned base = at * 8;
        while (changes != 0) {
            const unsigned lead = static_cast<unsigned>(__builtin_clzll(changes));
            const unsigned x = base + lead;
            if (x >= width)
                return n;
            out[n++] = x;
            changes &= ~(std::uint64_t{1} << (63 - lead));
        }
    }
    return n;
}

void changingElements(const std::uint8_t* row, unsigned width, std::vector<unsigned>& out)
{
    out.resize(std::size_t{width} + 1);
    out.resize(changingElements(row, width, out.data()));
}

void MsbBitWriter::flush()
{
    // Flushed already (the destructor after an explicit flush): growing the
    // buffer for nothing would copy a whole page's codes.
    if (bits_ == 0 && out_.size() == pos_)
        return;
    const std::size_t held = (bits_ + 7) / 8;
    if (out_.size() - pos_ < held)
        out_.resize(pos_ + held);
    std::uint8_t* p = out_.data() + pos_;
    while (bits_ > 0) {
        *p++ = static_cast<std::uint8_t>(acc_ >> 56);
        acc_ <<= 8;
        bits_ = bits_ > 8 ? bits_ - 8 : 0;
        ++pos_;
    }
    acc_ = 0;
    out_.resize(pos_);
}

namespace {

// The rows of a page image, found row by row.
struct PixelRowSource {
    const BitRows& page;
    unsigned operator()(unsigned y, unsigned* out) const
    {
        return changingElements(page.bits + std::size_t{y} * page.stride, page.width, out);
    }
    // Row y's changes where they can be read: found into `room`.
    const unsigned* row(unsigned y, unsigned* room, unsigned& n) const
    {
        n = (*this)(y, room);
        return room;
    }
};

// The rows of a page as lists of changing elements already.
struct RunRowSource {
    const RunRows& page;
    unsigned operator()(unsigned y, unsigned* out) const
    {
        const std::uint32_t from = page.rowStart[y];
        const std::uint32_t n = page.rowStart[y + 1] - from;
        std::copy_n(page.changes.data() + from, n, out);
        return n;
    }
    // Row y's changes where they can be read: in the page itself.
    const std::uint16_t* row(unsigned y, unsigned*, unsigned& n) const
    {
        n = page.rowStart[y + 1] - page.rowStart[y];
        return page.changes.data() + page.rowStart[y];
    }
};

// One row's runs in the one-dimensional code: a white and a black run at a
// time, their codes joined into one write, from white; a row that starts
// black starts with a white run of 0.
template <class Change>
void putRowModifiedHuffman(MsbBitWriter& w, const Change* changes, unsigned n, unsigned width)
{
    constexpr unsigned kJoined = RunCodeTables::kJoinedRuns;
    unsigned x = 0;
    unsigned i = 0;
    for (; i + 1 < n; i += 2) {
        const unsigned white = changes[i] - x;
        const unsigned black = changes[i + 1] - changes[i];
        x = changes[i + 1];
        if (white >= kJoined || black >= kJoined) [[unlikely]] {
            w.putRun(white, false);
            w.putRun(black, true);
            continue;
        }
        const RunCodeTables::Code& cw = kRunCodes.runs[0][white];
        const RunCodeTables::Code& cb = kRunCodes.runs[1][black];
        w.putWide(std::uint64_t{cw.code} << cb.length | cb.code, cw.length + cb.length);
    }
    if (i < n) {
        // A black run to the row's end.
        w.putRun(changes[i] - x, false);
        w.putRun(width - changes[i], true);
    } else {
        w.putRun(width - x, false);
    }
}

// The one-dimensional code of `height` rows of `width` pixels, whose
// changing elements `row(y, out)` writes to `out` (room for width + 1),
// returning how many.
template <class Rows>
void codeRowsModifiedHuffman(const Rows& row, unsigned width, unsigned height, bool withEols, std::vector<std::uint8_t>& out)
{
    out.clear();
    std::vector<unsigned> changes(std::size_t{width} + 1);
    MsbBitWriter w(out);
    w.reserve(std::size_t{height} * 24);
    for (unsigned y = 0; y < height; ++y) {
        unsigned n = 0;
        const auto* at = row.row(y, changes.data(), n);
        w.reserve(rowBound(n, width));
        if (withEols)
            w.put(kEol, kEolLength);
        putRowModifiedHuffman(w, at, n, width);
    }
    if (withEols) {
        w.reserve(12);
        for (int i = 0; i < 6; ++i)
            w.put(kEol, kEolLength);
    }
    w.flush();
}

// The Group 4 code of rows as codeRowsModifiedHuffman takes them.
template <class Rows>
void codeRowsGroup4(const Rows& row, unsigned pageWidth, unsigned height, std::vector<std::uint8_t>& out)
{
    out.clear();
    const int width = static_cast<int>(pageWidth);
    // Changing elements of the reference row (white above the first row)
    // and of the coding row, each followed by enough ends of the row that
    // every look ahead finds one.
    std::vector<unsigned> rowA(std::size_t{pageWidth} + 8), rowB(std::size_t{pageWidth} + 8);
    unsigned* ref = rowA.data();
    unsigned* cur = rowB.data();
    std::fill(ref, ref + 4, pageWidth);
    unsigned refChanges = 0;
    MsbBitWriter w(out);
    w.reserve(std::size_t{height} * 8);
    for (unsigned y = 0; y < height; ++y) {
        const unsigned n = row(y, cur);
        std::fill(cur + n, cur + n + 4, pageWidth);
        // A mode for each change of the row, a pass for each two of the
        // reference row at most.
        w.reserve(rowBound(n + refChanges, pageWidth));
        int a0 = -1;
        int color = 0;     // of the run a0 is in: 0 white, 1 black
        std::size_t ia = 0; // cur[ia]: the first change after a0
        std::size_t ib = 0; // ref[ib]: b1
        while (a0 < width) {
            while (static_cast<int>(cur[ia]) <= a0)
                ++ia;
            const int a1 = static_cast<int>(cur[ia]);
            // b1: the first change on the reference row after a0 to the
            // colour opposite a0's; change k of a row turns it black when k
            // is even.
            while (ib > 0 && static_cast<int>(ref[ib - 1]) > a0)
                --ib;
            while (static_cast<int>(ref[ib]) <= a0)
                ++ib;
            if (static_cast<int>(ib & 1) != color)
                ++ib;
            const int b1 = static_cast<int>(ref[ib]);
            const int b2 = static_cast<int>(ref[ib + 1]);
            if (b2 < a1) {
                w.put(0b0001, 4); // pass
                a0 = b2;
                continue;
            }
            const int d = a1 - b1;
            if (d >= -3 && d <= 3) {
                static constexpr std::uint8_t kCode[7] = {0b0000010, 0b000010, 0b010, 0b1, 0b011, 0b000011, 0b0000011};
                static constexpr std::uint8_t kLength[7] = {7, 6, 3, 1, 3, 6, 7};
                w.put(kCode[d + 3], kLength[d + 3]);
                a0 = a1;
                color ^= 1;
                continue;
            }
            const int a2 = static_cast<int>(cur[ia + 1]);
            w.put(0b001, 3); // horizontal
            w.putRun(static_cast<unsigned>(a1 - (a0 < 0 ? 0 : a0)), color != 0);
            w.putRun(static_cast<unsigned>(a2 - a1), color == 0);
            a0 = a2;
        }
        std::swap(ref, cur);
        refChanges = n;
    }
    w.reserve(8);
    w.put(kEol, kEolLength); // EOFB
    w.put(kEol, kEolLength);
    w.flush();
}

} // namespace

std::vector<std::uint8_t> codeModifiedHuffman(const BitRows& page, bool withEols)
{
    std::vector<std::uint8_t> out;
    codeRowsModifiedHuffman(PixelRowSource{page}, page.width, page.height, withEols, out);
    return out;
}

std::vector<std::uint8_t> codeModifiedHuffman(const RunRows& page, bool withEols)
{
    std::vector<std::uint8_t> out;
    codeModifiedHuffman(page, withEols, out);
    return out;
}

void codeModifiedHuffman(const RunRows& page, bool withEols, std::vector<std::uint8_t>& out)
{
    codeRowsModifiedHuffman(RunRowSource{page}, page.width, page.height, withEols, out);
}

std::vector<std::uint8_t> codeGroup4(const BitRows& page)
{
    std::vector<std::uint8_t> out;
    codeRowsGroup4(PixelRowSource{page}, page.width, page.height, out);
    return out;
}

std::vector<std::uint8_t> codeGroup4(const RunRows& page)
{
    std::vector<std::uint8_t> out;
    codeGroup4(page, out);
    return out;
}

void codeGroup4(const RunRows& page, std::vector<std::uint8_t>& out)
{
    codeRowsGroup4(RunRowSource{page}, page.width, page.height, out);
}

namespace {

// Bits 0-55 of `w` in the reverse order, from the top: the first of them
// (bit 0) in bit 55.
std::uint64_t reversed56(std::uint64_t w)
{
    w = ((w >> 1) & 0x5555555555555555u) | ((w & 0x5555555555555555u) << 1);
    w = ((w >> 2) & 0x3333333333333333u) | ((w & 0x3333333333333333u) << 2);
    w = ((w >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((w & 0x0F0F0F0F0F0F0F0Fu) << 4);
    return __builtin_bswap64(w) >> 8;
}

// Copies `count` bits of `bits` from bit `from`, the first in bit 0 of each
// byte, into the writer in their order; `bits` has 8 bytes of room past
// them.
void copyBits(MsbBitWriter& w, const std::uint8_t* bits, std::uint64_t from, std::uint64_t count)
{
    while (count != 0) {
        const std::uint8_t* p = bits + from / 8;
        const std::uint64_t word = platform::loadLittleEndian64(p) >> (from % 8);
        const unsigned take = count < 56 ? static_cast<unsigned>(count) : 56;
        w.putWide(reversed56(word) >> (56 - take), take);
        from += take;
        count -= take;
    }
}

} // namespace

void codeModifiedHuffman(const LineCodes& page, bool withEols, std::vector<std::uint8_t>& out)
{
    if (page.inRuns) {
        codeModifiedHuffman(page.runs, withEols, out);
        return;
    }
    out.clear();
    MsbBitWriter w(out);
    w.reserve(std::size_t{page.height} * 24);
    std::vector<std::uint16_t> changes(std::size_t{page.width} + 2);
    const auto blankRow = [&] {
        w.reserve(rowBound(0, page.width));
        if (withEols)
            w.put(kEol, kEolLength);
        w.putRun(page.width, false);
    };
    for (const LineCodes::Row& row : page.rows) {
        if (row.asCoded && row.len * 8 == page.width) {
            w.reserve(static_cast<std::size_t>(row.count / 8) + 16);
            if (withEols)
                w.put(kEol, kEolLength);
            copyBits(w, page.bits.data(), row.from, row.count);
        } else if (row.white || row.len == 0) {
            blankRow();
        } else {
            const unsigned n = rowChanges(page, row, changes.data());
            w.reserve(rowBound(n, page.width));
            if (withEols)
                w.put(kEol, kEolLength);
            putRowModifiedHuffman(w, changes.data(), n, page.width);
        }
    }
    if (page.rows.empty())
        blankRow();
    if (withEols) {
        w.reserve(12);
        for (int i = 0; i < 6; ++i)
            w.put(kEol, kEolLength);
    }
    w.flush();
}

} // namespace kfx
