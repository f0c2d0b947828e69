#include "engine/run_coding.h"

#include "engine/code_tables.h"
#include "platform/bits.h"

#include <array>
#include <cstring>

namespace kfx {

namespace {

// One run's whole code (a make-up code and a terminating one joined, at
// most 25 bits), for runs up to the largest make-up code plus 63.
constexpr unsigned kLargestMakeup = 2560;
constexpr unsigned kJoinedRuns = kLargestMakeup + 64;

struct JoinedCode {
    std::uint32_t code;
    std::uint32_t length;
};

struct RunTables {
    std::array<JoinedCode, kJoinedRuns> runs[2]; // white, black
    JoinedCode largestMakeup[2];

    RunTables()
    {
        const CodeTables& t = printedCodeTables();
        for (int black = 0; black < 2; ++black) {
            const TermCodeTable& term = black ? t.BlackTermCodes : t.WhiteTermCodes;
            const MakeupCodeTable& makeup = black ? t.BlackMakeupCodes : t.WhiteMakeupCodes;
            for (unsigned r = 0; r < kJoinedRuns; ++r) {
                const TCodeRec& c = term[r % 64];
                JoinedCode j{c.Value, c.Length};
                if (r >= 64) {
                    const TCodeRec& m = makeup[r / 64 - 1];
                    j = {(std::uint32_t{m.Value} << c.Length) | c.Value, std::uint32_t{m.Length} + c.Length};
                }
                runs[black][r] = j;
            }
            largestMakeup[black] = {makeup.back().Value, makeup.back().Length};
        }
    }
};

const RunTables& runTables()
{
    static const RunTables tables;
    return tables;
}

constexpr std::uint32_t kEol = 1;
constexpr unsigned kEolLength = 12;

// Room for the row's codes, so that the writer's appends do not reallocate
// in the middle of a row more than needed.
void reserveFor(std::vector<std::uint8_t>& out, std::size_t changes)
{
    const std::size_t need = out.size() + 16 + changes * 8;
    if (out.capacity() < need)
        out.reserve(std::max(need, out.capacity() * 2));
}

} // namespace

void changingElements(const std::uint8_t* row, unsigned width, std::vector<unsigned>& out)
{
    out.clear();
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
                return;
            out.push_back(x);
            changes &= ~(std::uint64_t{1} << (63 - lead));
        }
    }
}

void MsbBitWriter::putRun(unsigned run, bool black)
{
    const RunTables& t = runTables();
    while (run >= kJoinedRuns) {
        put(t.largestMakeup[black].code, t.largestMakeup[black].length);
        run -= kLargestMakeup;
    }
    const JoinedCode& j = t.runs[black][run];
    put(j.code, j.length);
}

void MsbBitWriter::flush()
{
    while (bits_ >= 8) {
        bits_ -= 8;
        out_.push_back(static_cast<std::uint8_t>(acc_ >> bits_));
    }
    if (bits_ > 0)
        out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - bits_)));
    acc_ = 0;
    bits_ = 0;
}

std::vector<std::uint8_t> codeModifiedHuffman(const BitRows& page, bool withEols)
{
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t{page.height} * 32 + 64);
    std::vector<unsigned> changes;
    MsbBitWriter w(out);
    for (unsigned y = 0; y < page.height; ++y) {
        changingElements(page.bits + std::size_t{y} * page.stride, page.width, changes);
        reserveFor(out, changes.size());
        if (withEols)
            w.put(kEol, kEolLength);
        // Runs alternate from white; a row that starts black starts with a
        // white run of 0.
        unsigned x = 0;
        bool black = false;
        for (unsigned c : changes) {
            w.putRun(c - x, black);
            x = c;
            black = !black;
        }
        w.putRun(page.width - x, black);
    }
    if (withEols)
        for (int i = 0; i < 6; ++i)
            w.put(kEol, kEolLength);
    w.flush();
    return out;
}

std::vector<std::uint8_t> codeGroup4(const BitRows& page)
{
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t{page.height} * 16 + 64);
    const int width = static_cast<int>(page.width);
    // Changing elements of the reference row (white above the first row)
    // and of the coding row, each followed by enough ends of the row that
    // every look ahead finds one.
    std::vector<unsigned> refList, curList;
    std::vector<int> ref, cur;
    ref.assign(4, width);
    MsbBitWriter w(out);
    for (unsigned y = 0; y < page.height; ++y) {
        changingElements(page.bits + std::size_t{y} * page.stride, page.width, curList);
        cur.assign(curList.begin(), curList.end());
        cur.insert(cur.end(), 4, width);
        reserveFor(out, curList.size() * 2);
        int a0 = -1;
        int color = 0;     // of the run a0 is in: 0 white, 1 black
        std::size_t ia = 0; // cur[ia]: the first change after a0
        std::size_t ib = 0; // ref[ib]: b1
        while (a0 < width) {
            while (cur[ia] <= a0)
                ++ia;
            const int a1 = cur[ia];
            // b1: the first change on the reference row after a0 to the
            // colour opposite a0's; change k of a row turns it black when k
            // is even.
            while (ib > 0 && ref[ib - 1] > a0)
                --ib;
            while (ref[ib] <= a0)
                ++ib;
            if (static_cast<int>(ib & 1) != color)
                ++ib;
            const int b1 = ref[ib];
            const int b2 = ref[ib + 1];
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
            const int a2 = cur[ia + 1];
            w.put(0b001, 3); // horizontal
            w.putRun(static_cast<unsigned>(a1 - (a0 < 0 ? 0 : a0)), color != 0);
            w.putRun(static_cast<unsigned>(a2 - a1), color == 0);
            a0 = a2;
        }
        ref.swap(cur);
    }
    w.put(kEol, kEolLength); // EOFB
    w.put(kEol, kEolLength);
    w.flush();
    return out;
}

} // namespace kfx
