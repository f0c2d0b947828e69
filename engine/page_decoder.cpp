// The page decoder: walks the coded bits of one page through the decode tree
// of the current colour, a byte at a time through a table made from the bit
// walk, and either paints runs into the line buffer and hands each finished
// line to line completion, or keeps the runs of each line as its changing
// elements (decodePageRuns).
#include "engine/unpacker.h"
#include "engine/decode_step.h"
#include "engine/decode_tree.h"
#include "engine/page_runs.h"
#include "engine/unpack_steps.h"
#include "platform/bits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

using kfx::platform::InputFile;

namespace kfx {

namespace {

// Sets `count` pixels to black from pixel `pos` on; pixels past the buffer
// are not written. Whole bytes are filled at once, the partial bytes at the
// ends with a mask each.
void paintBlack(std::uint8_t* line, unsigned pos, unsigned count)
{
    constexpr unsigned kBits = kLineBufferSize * 8;
    if (pos >= kBits || count == 0)
        return;
    const unsigned end = std::min(pos + count, kBits);
    const unsigned firstByte = pos >> 3;
    const unsigned lastByte = (end - 1) >> 3;
    const auto head = static_cast<std::uint8_t>(0xFFu >> (pos & 7));
    const auto tail = static_cast<std::uint8_t>(0xFFu << (7 - ((end - 1) & 7)));
    if (firstByte == lastByte) {
        line[firstByte] |= head & tail;
        return;
    }
    line[firstByte] |= head;
    if (lastByte > firstByte + 1)
        std::memset(line + firstByte + 1, 0xFF, lastByte - firstByte - 1);
    line[lastByte] |= tail;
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

// Reads the next piece of page data: `data` points at its bytes, in the
// file's read-ahead buffer where they lie whole there (valid until the next
// read), else copied into the read buffer. Returns 0 and the byte count
// (which may be 0 for an empty chunk), 1 when the page's data is used up, or
// a negative code. `end` is where the page's data must end (its DataLength)
// when another page of the file follows, or -1 for the last page, whose data
// may run on past its DataLength. Inlined into the walk: common files
// hold a chunk a line, so this runs once for every line.
[[gnu::always_inline]] inline int refill(TUnpackFax& r, InputFile& file, bool chunked, std::int64_t end,
                                         std::int64_t& pageBytesRead, const std::uint8_t*& data, std::size_t& count)
{
    count = 0;
    data = r.ReadBuffer.data();
    std::int64_t added = 0;
    // What is left before the next page's header, or all a read can take.
    const std::int64_t room = end < 0 ? std::int64_t{kReadBufferSize} + 2 : end - pageBytesRead;
    if (chunked) {
        if (room <= 2)
            return 1;
        std::uint16_t length = 0;
        if (const int e = file.readExact(&length, sizeof length))
            return -e;
        count = static_cast<std::size_t>(std::min<std::int64_t>({length, kReadBufferSize, room - 2}));
        if (count > 0) {
            if (const std::uint8_t* inPlace = file.readInPlace(count))
                data = inPlace;
            else if (const int e = file.readExact(r.ReadBuffer.data(), count))
                return -e;
        }
        added = static_cast<std::int64_t>(count) + 2;
    } else {
        // A DataLength of 0 (or less) still lets one read through on the
        // last page.
        if (room <= 0 || (pageBytesRead > 0 && pageBytesRead >= r.PageHeader.DataLength))
            return 1;
        // Reads of the last page are not cut at DataLength: the decoder
        // stops at the end-of-page sequence, not at the byte count. A read
        // in place is one of as many bytes as the copy would have: where
        // the page stops depends on the reads' sizes.
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(room, kReadBufferSize));
        if (const std::uint8_t* inPlace = file.readInPlace(want)) {
            data = inPlace;
            count = want;
        } else if (const int e = file.read(r.ReadBuffer.data(), want, count)) {
            return -e;
        }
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
    // Cleared in whole blocks of a fixed size, which take a few wide stores
    // each: the bytes past the touched ones are white already, and the
    // buffer is whole blocks long.
    static_assert(kLineBufferSize % 64 == 0);
    for (std::size_t at = 0; at < touched; at += 64)
        std::memset(r.LineBuffer.data() + at, 0, 64);
    r.LineByte = 0;
    r.LineBit = 0;
}

namespace {

// A 64-bit word of the line buffer with its first pixel in the top bit.
std::uint64_t loadWord(const std::uint8_t* p)
{
    return platform::loadBigEndian64(p);
}

void storeWord(std::uint8_t* p, std::uint64_t w)
{
    if constexpr (std::endian::native == std::endian::little)
        w = __builtin_bswap64(w);
    std::memcpy(p, &w, 8);
}

// What a run event of a fast entry stands for: its length, and for a black
// run shorter than a word, as many top bits of a word set.
struct RunEvents {
    std::array<std::uint16_t, 256> length{};
    std::array<std::uint64_t, 256> topBits{};
};

constexpr RunEvents makeRunEvents()
{
    RunEvents t;
    for (unsigned e = 0; e < 256; ++e) {
        const unsigned len = (e & 63) << ((e & fast::kMakeup) != 0 ? 6 : 0);
        t.length[e] = static_cast<std::uint16_t>(len);
        if ((e & fast::kBlack) != 0 && len != 0 && len < 64)
            t.topBits[e] = ~std::uint64_t{0} << (64 - len);
    }
    return t;
}

constexpr RunEvents kRunEvents = makeRunEvents();

// The pixel line: runs painted into the record's line buffer, lines handed
// to line completion and on to the output-line callback.
//
// Bytes that hold only runs take the fast entries: the 64-bit word of the
// line that the write position is in is kept in a register and stored when
// the position leaves it. Most paint with their lead entry's pattern, the
// rest run by run. Everything past the write position is still white (0) in
// the buffer, so a new word starts empty.
class PixelLine {
public:
    explicit PixelLine(TUnpackFax& r) : r_(r), fast_(fastTable()), lead_(leadTable()) {}

    // Takes bytes from `p` on while their fast entries do, from `state` on;
    // returns the first byte not taken. `hadRun`: a byte taken held a run.
    const std::uint8_t* fastBytes(unsigned& state, const std::uint8_t* p, const std::uint8_t* end, bool& hadRun)
    {
        if (!live_)
            return p;
        std::uint8_t* line = r_.LineBuffer.data();
        std::uint64_t base = std::uint64_t{state} << 8;
        unsigned pos = pos_;
        std::uint64_t acc = acc_;
        std::uint64_t seen = 0;
        for (; p < end; ++p) {
            const auto index = static_cast<unsigned>(base | *p);
            const std::uint64_t e = lead_[index];
            // The next byte's index first: the chain from byte to byte is
            // this load and a mask, kept in a register whatever take() does.
            const std::uint64_t next = e & lead::kNextMask;
            if (!take(index, e, line, pos, acc, seen))
                break;
            base = next;
        }
        state = static_cast<unsigned>(base >> 8);
        pos_ = pos;
        acc_ = acc;
        hadRun = (seen & lead::kHasRun) != 0;
        return p;
    }

    // Takes the fast position from the record, and writes it back; between
    // the two the position lives here.
    void enter()
    {
        pos_ = r_.LineByte * 8 + r_.LineBit;
        live_ = pos_ < kFastLimit;
        if (live_)
            acc_ = loadWord(r_.LineBuffer.data() + (pos_ >> 6) * 8);
    }

    void leave()
    {
        if (!live_)
            return;
        storeWord(r_.LineBuffer.data() + (pos_ >> 6) * 8, acc_);
        r_.LineByte = pos_ >> 3;
        r_.LineBit = pos_ & 7;
        live_ = false;
    }

    // A run at the record's position, outside the fast entries.
    void addRun(unsigned run, bool black) { kfx::addRun(r_, run, black); }
    int complete() { return completeLine(r_); }
    void drop() { resetLine(r_); }
    int flush() { return flushBlankLines(r_); }

private:
    // The fast entries are taken while every pixel they reach lies at least
    // a word before the end of the buffer.
    static constexpr unsigned kFastLimit = kLineBufferSize * 8 - 64;

    static bool fits(std::uint32_t f, unsigned pos)
    {
        return (f & fast::kSpecial) == 0 && pos + (((f >> fast::kTotalShift) & fast::kTotalMask) << 6) < kFastLimit;
    }

    // Paints the runs of the byte at `index`, whose lead entry is `e`, when
    // it is a fast entry's that fits, and adds its entry to `seen`: with its
    // pattern while that stays in the word or reaches into the next one,
    // else run by run. False, with nothing done, for a byte that is not.
    bool take(unsigned index, std::uint64_t e, std::uint8_t* line, unsigned& pos, std::uint64_t& acc,
              std::uint64_t& seen) const
    {
        const auto bits = static_cast<unsigned>(e & lead::kLengthMask);
        const unsigned q = pos & 63;
        if (q + bits < 64) {
            // Within the word the position is in, which lies before
            // kFastLimit as the position does.
            acc |= (e & lead::kPixelMask) >> q;
            pos += bits;
        } else if (bits < lead::kNoPattern && pos + bits < kFastLimit) {
            // Into the next word (q > 0 for a pattern with black pixels,
            // which ends there; white alone may end a word further on, whose
            // words are white already): the word is stored, and the
            // pattern's rest starts the word the position ends in.
            const std::uint64_t pixels = e & lead::kPixelMask;
            storeWord(line + (pos >> 6) * 8, acc | pixels >> q);
            acc = (pixels << 1) << (63 - q);
            pos += bits;
        } else {
            const std::uint32_t f = fast_[index];
            if (!fits(f, pos))
                return false;
            run(line, pos, acc, f & 0xFF);
            run(line, pos, acc, (f >> 8) & 0xFF);
            run(line, pos, acc, (f >> 16) & 0xFF);
        }
        seen |= e;
        return true;
    }

    // A run event of a fast entry (a white run of 0 for an unused one) at
    // bit `pos` of the line, whose word is `acc`.
    static void run(std::uint8_t* line, unsigned& pos, std::uint64_t& acc, unsigned event)
    {
        const unsigned len = kRunEvents.length[event];
        const unsigned q = pos & 63;
        if (q + len < 64) {
            acc |= kRunEvents.topBits[event] >> q;
            pos += len;
            return;
        }
        const bool black = (event & fast::kBlack) != 0;
        // The run leaves the word: store it, fill whole words between if
        // black, and start the word the run ends in.
        const unsigned word = pos >> 6;
        const unsigned end = pos + len;
        const unsigned endWord = end >> 6;
        if (black)
            acc |= ~std::uint64_t{0} >> q;
        storeWord(line + word * 8, acc);
        acc = 0;
        if (black) {
            if (endWord > word + 1)
                std::memset(line + (word + 1) * 8, 0xFF, (endWord - word - 1) * 8);
            if ((end & 63) != 0)
                acc = ~std::uint64_t{0} << (64 - (end & 63));
        }
        pos = end;
    }

    TUnpackFax& r_;
    const std::uint32_t* fast_;
    const std::uint64_t* lead_;
    // The fast position: the bit of the line, and its word while live.
    unsigned pos_ = 0;
    std::uint64_t acc_ = 0;
    bool live_ = false;
};


// The walk of a line that keeps its black runs, not its pixels: the pixel
// line's walk of lead entries, where a byte with a pattern gives its black
// pixels at once and other fast bytes give theirs run by run. `Keep` (a
// small value, held in registers through the walk) is told of each:
// pattern(pos, pixels) with the pattern's pixels from the top bit, and
// black(pos, end) for a black run [pos, end), end > pos. The line's
// position and its record move as with pixels.
template <class Line, class Keep>
class KeptRunsLine : public LineTarget {
public:
    explicit KeptRunsLine(TUnpackFax& r) : r_(r), fast_(fastTable()), lead_(leadTable()) {}

    const std::uint8_t* fastBytes(unsigned& state, const std::uint8_t* p, const std::uint8_t* end, bool& hadRun)
    {
        if (!live_)
            return p;
        Line& line = static_cast<Line&>(*this);
        Keep keep = line.keeping();
        std::uint64_t base = std::uint64_t{state} << 8;
        unsigned pos = pos_;
        std::uint64_t seen = 0;
        for (; p < end; ++p) {
            const auto index = static_cast<unsigned>(base | *p);
            const std::uint64_t e = lead_[index];
            const std::uint64_t next = e & lead::kNextMask; // as the pixel line's
            const auto bits = static_cast<unsigned>(e & lead::kLengthMask);
            if (bits < lead::kNoPattern && pos + bits < kFastLimit) {
                keep.pattern(pos, e & lead::kPixelMask);
                pos += bits;
            } else {
                const std::uint32_t f = fast_[index];
                // Every run ends at least a word before the end of the
                // buffer, so none is cut.
                if ((f & fast::kSpecial) != 0 ||
                    pos + (((f >> fast::kTotalShift) & fast::kTotalMask) << 6) >= kFastLimit)
                    break;
                event(keep, pos, f & 0xFF);
                event(keep, pos, (f >> 8) & 0xFF);
                event(keep, pos, (f >> 16) & 0xFF);
            }
            seen |= e;
            base = next;
        }
        state = static_cast<unsigned>(base >> 8);
        pos_ = pos;
        line.kept(keep);
        hadRun = (seen & lead::kHasRun) != 0;
        return p;
    }

    void enter()
    {
        pos_ = r_.LineByte * 8 + r_.LineBit;
        live_ = true;
    }
    void leave()
    {
        if (!live_)
            return;
        r_.LineByte = pos_ >> 3;
        r_.LineBit = pos_ & 7;
        live_ = false;
    }

    // A run outside the fast entries: black pixels past the buffer are not
    // kept, as the pixel line does not paint them.
    void addRun(unsigned run, bool black)
    {
        if (run == 0)
            return;
        const unsigned pos = r_.LineByte * 8 + r_.LineBit;
        if (black && pos < kBits) {
            Line& line = static_cast<Line&>(*this);
            Keep keep = line.keeping();
            keep.black(pos, std::min(pos + run, kBits));
            line.kept(keep);
        }
        r_.LineByte = (pos + run) >> 3;
        r_.LineBit = (pos + run) & 7;
    }
    int complete() { return completeLine(r_, *this); }
    void drop() { reset(); }
    int flush() { return flushBlankLines(r_, *this); }

protected:
    static constexpr unsigned kBits = kLineBufferSize * 8;
    static constexpr unsigned kFastLimit = kBits - 64;

    // Back to the start of a new line.
    void restart()
    {
        r_.LineByte = 0;
        r_.LineBit = 0;
    }

    TUnpackFax& r_;

private:
    // A run event of a fast entry (a white run of 0 for an unused one).
    static void event(Keep& keep, unsigned& pos, unsigned e)
    {
        const unsigned len = kRunEvents.length[e];
        if ((e & fast::kBlack) != 0 && len != 0)
            keep.black(pos, pos + len);
        pos += len;
    }

    const std::uint32_t* fast_;
    const std::uint64_t* lead_;
    // The fast position, while live (between enter() and leave()).
    unsigned pos_ = 0;
    bool live_ = false;
};

// The black runs of a line as changing elements: starts and ends, in
// order. Runs are disjoint and at least a pixel long, and those that touch
// are joined (a make-up code and its terminating code), so that the list
// holds only true changes and a line of the buffer's width has at most as
// many as it has pixels.
struct Changes {
    unsigned* at;
    unsigned n;

    void black(unsigned pos, unsigned end)
    {
        if (n != 0 && at[n - 1] == pos) {
            at[n - 1] = end;
        } else {
            at[n++] = pos;
            at[n++] = end;
        }
    }
    // A black run starts at a black pixel after a white one (or at the top)
    // and ends after a black pixel before a white one; the pattern's pixels
    // past its runs are white.
    void pattern(unsigned pos, std::uint64_t pixels)
    {
        constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;
        std::uint64_t starts = pixels & ~(pixels >> 1);
        std::uint64_t ends = pixels & ~(pixels << 1);
        while (starts != 0) {
            const auto from = static_cast<unsigned>(std::countl_zero(starts));
            const auto last = static_cast<unsigned>(std::countl_zero(ends));
            black(pos + from, pos + last + 1);
            starts ^= kTopBit >> from;
            ends ^= kTopBit >> last;
        }
    }
};

// The row a line of `len` bytes (0 for a blank line of whitespace
// compression) with black runs `changes` (count of them) makes, written to
// `out` (room for count + 2): changes at or past the end of its len bytes
// are cut, and a black run that reaches it ends there (the rest of the row
// is white); inverted as `invert` says. `edgeBlack`: the row ends black at
// its edge. Returns how many changes the row has.
inline unsigned rowOfLine(const unsigned* changes, unsigned count, unsigned len, bool invert, std::uint16_t* out,
                          bool& edgeBlack)
{
    const unsigned width = len * 8;
    const unsigned* from = changes;
    const unsigned* to = std::lower_bound(from, from + count, width);
    // Inverted, the row starts black unless it started black.
    invert = invert && len > 0;
    const bool startsBlack = from != to && *from == 0;
    if (invert && startsBlack)
        ++from;
    std::uint16_t* at = out;
    if (invert && !startsBlack)
        *at++ = 0;
    for (; from != to; ++from)
        *at++ = static_cast<std::uint16_t>(*from);
    edgeBlack = (at - out) % 2 != 0;
    if (edgeBlack)
        *at++ = static_cast<std::uint16_t>(width);
    return static_cast<unsigned>(at - out);
}

// The run line: the same runs kept as the line's changing elements, never
// painted; completed lines become rows of a RunRows. Line completion sees
// the same lines as with pixels (whitespace compression included), and the
// record's position and counters move as they do there.
class RunLine final : public KeptRunsLine<RunLine, Changes> {
public:
    RunLine(TUnpackFax& r, RunRows& out) : KeptRunsLine(r), out_(out) {}

    Changes keeping() { return {changes_.data(), count_}; }
    void kept(const Changes& c) { count_ = c.n; }

    // LineTarget
    bool blank(unsigned len) const override { return count_ == 0 || changes_[0] >= len * 8; }
    int output(unsigned len) override
    {
        std::vector<std::uint16_t>& out = out_.changes;
        const std::size_t first = out.size();
        out.resize(first + count_ + 2);
        bool edgeBlack = false;
        const unsigned n = rowOfLine(changes_.data(), count_, len, r_.Invert, out.data() + first, edgeBlack);
        edgeBlack_[len == kWideLineBytes] |= edgeBlack;
        out.resize(first + n);
        out_.rowStart.push_back(static_cast<std::uint32_t>(out.size()));
        widest_ = std::max(widest_, len);
        return 0;
    }
    void reset() override
    {
        count_ = 0;
        restart();
    }

    unsigned widestLine() const { return widest_; }
    // Whether a row of `len` bytes (216 or 256) ended black at its edge.
    bool endedBlack(unsigned len) const { return edgeBlack_[len == kWideLineBytes]; }

private:
    static_assert(kBits <= 0xFFFF, "a row's changes are kept in 16 bits");

    RunRows& out_;
    std::array<unsigned, kBits + 2> changes_;
    unsigned count_ = 0;
    unsigned widest_ = 0;   // the widest line output, in bytes
    bool edgeBlack_[2] = {}; // a row of 216, of 256 bytes ended black at its edge
};

// Where a line's first black pixel is, and nothing else of its picture.
struct FirstBlack {
    static constexpr unsigned kNone = ~0u;
    unsigned at;

    void black(unsigned pos, unsigned) { at = std::min(at, pos); }
    void pattern(unsigned pos, std::uint64_t pixels)
    {
        at = std::min(at, pixels != 0 ? pos + static_cast<unsigned>(std::countl_zero(pixels)) : kNone);
    }
};

// The counting line: only where the line has got to and where its first
// black pixel is, for what needs a page's lines and counts but not its
// picture (a fax's properties). Lines complete as with pixels.
class CountLine final : public KeptRunsLine<CountLine, FirstBlack> {
public:
    explicit CountLine(TUnpackFax& r) : KeptRunsLine(r) {}

    FirstBlack keeping() const { return {firstBlack_}; }
    void kept(const FirstBlack& f) { firstBlack_ = f.at; }

    // LineTarget
    bool blank(unsigned len) const override { return firstBlack_ >= len * 8; }
    int output(unsigned) override
    {
        ++lines_;
        return 0;
    }
    void reset() override
    {
        firstBlack_ = FirstBlack::kNone;
        restart();
    }

    unsigned lines() const { return lines_; }

private:
    unsigned firstBlack_ = FirstBlack::kNone;
    unsigned lines_ = 0;
};

// The decode of one page: the bit walk, used until the page is synchronised,
// for bytes the table does not cover, and throughout by the reference
// decoder; and the byte table for everything else, whose bytes of nothing
// but runs the line takes in its own fast way.
//
// Every byte reads its entry first. Bytes the line's fast entries do not
// take go through their ByteStep with the position written back to the
// record. `Line` is PixelLine or RunLine: its fastBytes() takes bytes of
// runs alone, enter() and leave() hand the write position between it and
// the record, addRun() takes a run at the record's position, complete(),
// drop() and flush() end a line or the page.
template <class Line>
class PageWalk {
public:
    PageWalk(TUnpackFax& r, Line& line) : r_(r), line_(line), table_(byteTable()) {}

    unsigned eols = 0;
    bool synchronised = false;
    int result = 0;

    // Decodes input byte `*p`. False when line completion failed (`result`).
    bool byte(const std::uint8_t* p)
    {
        const std::uint8_t b = *p;
        if (!synchronised || r_.ReferenceDecoder)
            return bitByBit(b);
        bool hadRun = false;
        if (line_.fastBytes(state_, &b, &b + 1, hadRun) != &b) {
            if (hadRun)
                eols = 0;
            return true;
        }
        line_.leave();
        const bool ok = stepByte(b, table_[state_ * 256 + b]);
        line_.enter();
        return ok;
    }

    // Takes bytes from `p` on while their fast entries do, with nothing
    // watching byte by byte; returns the first byte not taken.
    const std::uint8_t* fastBytes(const std::uint8_t* p, const std::uint8_t* end)
    {
        if (!synchronised || r_.ReferenceDecoder)
            return p;
        bool hadRun = false;
        p = line_.fastBytes(state_, p, end, hadRun);
        // The bytes taken hold no EOL: a run among them ends a series.
        if (hadRun)
            eols = 0;
        return p;
    }

    // Writes the position back to the record.
    void finish() { line_.leave(); }
    // The page's data comes as it is read; nothing of it is kept.
    void keep(const std::uint8_t*, std::size_t) {}
    // Emits the blank lines held back at the end of the page.
    int flush() { return line_.flush(); }

private:
    bool stepByte(std::uint8_t b, const ByteStep& step)
    {
        const unsigned pos = r_.LineByte * 8 + r_.LineBit;
        // A byte with more events than the table holds, or with a run that
        // might not fit the line, goes bit by bit.
        if (step.count == 0xFF || ((pos + step.totalRun) >> 3) >= kLineBufferSize) {
            walk_ = stateOf(state_);
            const bool ok = bitByBit(b);
            state_ = stateIndex(walk_);
            return ok;
        }
        for (unsigned i = 0; i < step.count; ++i) {
            const std::uint16_t e = step.events[i];
            switch (e & ByteStep::kKindMask) {
            case ByteStep::kEol:
                if (!endOfLine())
                    return false;
                break;
            case ByteStep::kDeadEnd: ++r_.BadCodes; break;
            default:
                line_.addRun(e & ByteStep::kLengthMask, (e & ByteStep::kKindMask) == ByteStep::kBlackRun);
                eols = 0;
                break;
            }
        }
        state_ = step.next;
        return true;
    }

    bool bitByBit(std::uint8_t b)
    {
        for (unsigned bit = 0; bit < 8; ++bit) {
            unsigned run = 0;
            const bool black = walk_.black;
            switch (walkBit(r_.WhiteTree, r_.BlackTree, walk_, (b >> bit) & 1, run)) {
            case WalkEvent::Eol:
                synchronised = true;
                if (!endOfLine())
                    return false;
                break;
            case WalkEvent::Run:
                // Before the first EOL runs are ignored and the walk stays
                // white; a run that would pass the buffer is ignored too.
                if (synchronised && r_.LineByte + run / 8 < kLineBufferSize) {
                    line_.addRun(run, black);
                    if (run < 64)
                        walk_.black = !walk_.black;
                }
                eols = 0;
                break;
            case WalkEvent::DeadEnd: ++r_.BadCodes; break;
            case WalkEvent::None: break;
            }
        }
        state_ = stateIndex(walk_);
        return true;
    }

    // An EOL: a line of 216 or 256 whole bytes goes to line completion, any
    // other is dropped; the bits past the last whole byte are left out.
    bool endOfLine()
    {
        if (r_.LineByte != 0 || r_.LineBit != 0) {
            if (r_.LineByte == kNormalLineBytes || r_.LineByte == kWideLineBytes) {
                result = line_.complete();
            } else {
                line_.drop();
                ++r_.DroppedLines;
            }
        }
        ++eols;
        return result >= 0;
    }

    TUnpackFax& r_;
    Line& line_;
    const ByteStep* table_;
    WalkState walk_;
    unsigned state_ = 0;
};

// A page's data, open for decoding: the file (the record's held input or
// `local`), left at the page's data.
struct PageInput {
    InputFile local;
    InputFile* file = nullptr;
    bool chunked = false;
    // Where the page's data must end, or -1 for the last page (see refill).
    std::int64_t end = -1;
};

// The record's counters reset, page `page` found and its data opened, the
// line buffer cleared.
int openPage(TUnpackFax& r, const char* fileName, unsigned page, PageInput& in)
{
    r.BlankRun = 0;
    r.PageLines = 0;
    r.DroppedLines = 0;
    r.PageEndedByRtc = false;

    if (page == 0)
        return ecBadArgument;
    if (const int e = openRecordInput(r, fileName, in.local, in.file, r.FaxHeader))
        return e;
    if (r.FaxHeader.PageCount == 0)
        return ecNoPages;
    if (page > r.FaxHeader.PageCount)
        return ecFaxBadFormat;
    if (const int e = findPageHeader(*in.file, r.FaxHeader, r.PageOffsets, fileName, page, r.PageHeader,
                                     in.file != &in.local))
        return e;
    in.chunked = (r.PageHeader.PageFlags & pfChunked) != 0;
    // A page followed by another ends where that one's header starts: its
    // decode never goes on into later pages, so a whole file is decoded
    // once, whatever its DataLengths say. The last page may run on.
    in.end = page < r.FaxHeader.PageCount ? std::int64_t{r.PageHeader.DataLength} : -1;

    r.LineBuffer.fill(0);
    r.LineByte = 0;
    r.LineBit = 0;
    return 0;
}

// Walks the data of the page `in` opened through `walk` (a PageWalk, or
// the line-code walk): until the end-of-page sequence or the end of the
// data, then the blank lines held back flushed. Every piece of data read is
// shown to walk.keep() first.
template <class Walk>
int walkPage(TUnpackFax& r, const char* fileName, PageInput& in, Walk& walk)
{
    // The piece of page data being decoded: in the file's own buffer where
    // it lies whole there, else copied into the read buffer.
    const std::uint8_t* buf = nullptr;
    std::size_t bufLen = 0;
    std::size_t bufPos = 0;
    std::int64_t pageBytesRead = 0;
    int result = 0;

    while (walk.eols < 3) {
        if (bufPos >= bufLen) {
            const int fill = refill(r, *in.file, in.chunked, in.end, pageBytesRead, buf, bufLen);
            bufPos = 0;
            if (fill != 0) {
                result = fill > 0 ? 0 : fill;
                break;
            }
            walk.keep(buf, bufLen);
            if (bufLen == 0)
                continue; // an empty chunk: go on with the next one
        }
        // Nothing watches byte by byte: whole stretches at a time.
        const bool watched = watchedByteByByte(r);
        if (!watched) {
            bufPos = static_cast<std::size_t>(walk.fastBytes(buf + bufPos, buf + bufLen) - buf);
            if (bufPos >= bufLen)
                continue;
        }
        if (!walk.byte(buf + bufPos++)) {
            result = walk.result;
            break;
        }
        // Abort test, yield and status, when any of them can do something;
        // an abort set during this byte (by the line callback) stops here
        // even when nothing watched before it.
        if (watched ? afterInputByte(r, fileName, result) : (r.Flags & ufAbort) != 0)
            break;
    }

    r.PageEndedByRtc = walk.eols >= 3;
    walk.finish();
    if (result == 0)
        result = walk.flush();
    reportStatus(r, fileName);
    return result;
}

// The decode of page `page` of the file into `line`: the counters reset,
// the page found, its bytes walked until the end-of-page sequence or the
// end of its data, and the blank lines held back flushed.
template <class Line>
int decodeInto(TUnpackFax& r, const char* fileName, unsigned page, Line& line)
{
    PageInput in;
    if (const int e = openPage(r, fileName, page, in))
        return e;
    PageWalk<Line> walk(r, line);
    return walkPage(r, fileName, in, walk);
}

// The decode trees, for decoding a line again from its codes away from any
// record.
struct Trees {
    TTreeArray white{}, black{};
};

const Trees& decodeTrees()
{
    static const Trees trees = [] {
        Trees t;
        buildDecodeTrees(t.white, t.black);
        return t;
    }();
    return trees;
}

// The black runs of `count` code bits of `bits` from bit `from` (the first
// in bit 0 of each byte), decoded as one line from its start on a
// synchronised page, as the bit walk decodes it; into `keep`.
void decodeLineBits(const std::uint8_t* bits, std::uint64_t from, std::uint64_t count, Changes& keep)
{
    constexpr unsigned kBits = kLineBufferSize * 8;
    const Trees& t = decodeTrees();
    WalkState s;
    unsigned pos = 0;
    for (std::uint64_t i = from, end = from + count; i < end; ++i) {
        unsigned run = 0;
        const bool black = s.black;
        // Runs that would pass the buffer are left out, as the decoder
        // leaves them; an EOL cannot occur within a line's codes.
        if (walkBit(t.white, t.black, s, (bits[i >> 3] >> (i & 7)) & 1, run) == WalkEvent::Run &&
            pos / 8 + run / 8 < kLineBufferSize) {
            if (black && run != 0 && pos < kBits)
                keep.black(pos, std::min(pos + run, kBits));
            pos += run;
            if (run < 64)
                s.black = !s.black;
        }
    }
}

// The walk that keeps each line's codes instead of its pixels or runs: the
// byte table's walk through the copy table, which also knows whether the
// codes so far are the coder's own (see CodeMark), bytes it cannot take
// going through the bit walk, exactly as PageWalk decodes them. Lines
// complete through line completion as with pixels (whitespace compression
// included), and the record's counters move as they do there; a completed
// line becomes a row that names its codes in the kept bits of the page.
class LineCodeWalk final : public LineTarget {
public:
    LineCodeWalk(TUnpackFax& r, LineCodes& out) : r_(r), out_(out), table_(copyTable()) {}

    unsigned eols = 0;
    bool synchronised = false;
    int result = 0;

    // Keeps a piece of the page's data, whose bytes the walk takes next.
    void keep(const std::uint8_t* data, std::size_t len)
    {
        std::vector<std::uint8_t>& bits = out_.bits;
        const std::uint64_t lineByte = lineFrom_ / 8;
        if (bits.size() * std::uint64_t{8} - lineFrom_ > LineCodes::kMaxLineBits) {
            // A line this long is no line our coder writes: its codes go,
            // and should it make a row after all, the page is decoded into
            // runs instead.
            bits.resize(static_cast<std::size_t>(lineByte));
            lineFrom_ = lineByte * 8;
            lost_ = true;
        } else if (lineByte > neededTo_ + kGapBytes) {
            // The bytes between the last row and this line make no row.
            const std::uint64_t gap = lineByte - neededTo_;
            bits.erase(bits.begin() + static_cast<std::ptrdiff_t>(neededTo_),
                       bits.begin() + static_cast<std::ptrdiff_t>(lineByte));
            // The line's marks move with its bytes.
            lineFrom_ -= gap * 8;
            runByteBit_ = runInByte_ ? runByteBit_ - gap * 8 : runByteBit_;
            codeEnd_ = codeEnd_ != kNoEnd ? codeEnd_ - gap * 8 : kNoEnd;
        }
        piece_ = data;
        pieceBit_ = bits.size() * std::uint64_t{8};
        bits.insert(bits.end(), data, data + len);
    }

    // Takes bytes from `p` on while their entries are plain; returns the
    // first byte not taken.
    const std::uint8_t* fastBytes(const std::uint8_t* p, const std::uint8_t* end)
    {
        if (!synchronised || r_.ReferenceDecoder)
            return p;
        std::uint32_t index = index_;
        unsigned pos = pos_;
        std::uint32_t seen = 0;
        // The last byte in which a code ended (a run's), and the state
        // before it: where the line's codes end is found from them at its
        // EOL.
        const std::uint8_t* runByte = nullptr;
        std::uint32_t runIndex = 0;
        for (; p < end; ++p) {
            const std::uint32_t e = table_[index | *p];
            const unsigned advance = (e >> copy::kAdvanceShift) & copy::kAdvanceMask;
            // Every run stays a word before the end of the line buffer, so
            // none would be left out.
            if ((e & copy::kSpecial) != 0 || pos + advance >= kFastLimit)
                break;
            // Plain bytes with a run cover pixels.
            runByte = advance != 0 ? p : runByte;
            runIndex = advance != 0 ? index : runIndex;
            pos += advance;
            seen |= e;
            index = e & copy::kNextMask;
        }
        if (runByte != nullptr) {
            runByteBit_ = pieceBit_ + static_cast<std::uint64_t>(runByte - piece_) * 8;
            runByteState_ = runIndex >> 8;
            runInByte_ = true;
        }
        index_ = index;
        pos_ = pos;
        black_ = black_ || (seen & copy::kBlack) != 0;
        // A run among the bytes ends a series of EOLs (and plain bytes with
        // runs cover pixels).
        if ((seen & (copy::kAdvanceMask << copy::kAdvanceShift)) != 0)
            eols = 0;
        return p;
    }

    // Decodes byte `p` of the piece: through its entry where that is plain,
    // else as PageWalk does. False when line completion failed (`result`).
    bool byte(const std::uint8_t* p)
    {
        if (fastBytes(p, p + 1) != p)
            return true;
        const Trees& t = decodeTrees();
        const unsigned state = index_ >> 8;
        auto mark = static_cast<CodeMark>(state / (2 * kStatesPerColour));
        const unsigned walkState = state % (2 * kStatesPerColour);
        WalkState s = stateOf(walkState);
        const std::uint64_t at = pieceBit_ + static_cast<std::uint64_t>(p - piece_) * 8;
        // Through the byte table where it serves, as PageWalk takes it: an
        // EOL's end is known there, a run's is not.
        const std::size_t entry = std::size_t{walkState} * 256 + *p;
        const ByteStep& step = byteTable()[entry];
        if (synchronised && !r_.ReferenceDecoder && step.count <= ByteStep::kMaxEvents &&
            ((pos_ + step.totalRun) >> 3) < kLineBufferSize) {
            bool deadEnd = false;
            for (unsigned i = 0; i < step.count; ++i)
                deadEnd = deadEnd || (step.events[i] & ByteStep::kKindMask) == ByteStep::kDeadEnd;
            if (!deadEnd)
                return stepByte(step, at, mark, codeEndTable()[entry]);
        }
        bool ok = true;
        for (unsigned bit = 0; bit < 8; ++bit) {
            const unsigned b = (*p >> bit) & 1;
            unsigned run = 0;
            const bool black = s.black;
            switch (walkBit(t.white, t.black, s, b, run)) {
            case WalkEvent::Eol:
                synchronised = true;
                // A make-up code without its terminating code.
                odd_ = odd_ || mark == CodeMark::AfterMakeup;
                ok = endOfLine(at + bit + 1) && ok;
                mark = CodeMark::LineStart;
                break;
            case WalkEvent::Run:
                // Before the first EOL runs are ignored and the walk stays
                // white; a run that would pass the buffer is ignored too.
                if (synchronised && pos_ / 8 + run / 8 < kLineBufferSize) {
                    odd_ = odd_ || !canonicalCode(mark, run, black);
                    black_ = black_ || (black && run != 0);
                    pos_ += run;
                    codeEnd_ = at + bit + 1;
                    runInByte_ = false;
                    if (run < 64)
                        s.black = !s.black;
                } else {
                    odd_ = true;
                }
                eols = 0;
                break;
            case WalkEvent::DeadEnd:
                ++r_.BadCodes;
                odd_ = true;
                break;
            case WalkEvent::None: break;
            }
            if (!ok)
                break;
        }
        index_ = copy::state(mark, s) << 8;
        return ok;
    }

    // LineTarget
    bool blank(unsigned len) const override
    {
        if (pos_ == len * 8)
            return !black_;
        // The line ran on past its last whole byte: only the black pixels
        // before that count.
        unsigned room[kBits + 2];
        Changes c{room, 0};
        decodeLineBits(out_.bits.data(), lineFrom_, eolAt_ - 12 - lineFrom_, c);
        return c.n == 0 || room[0] >= len * 8;
    }
    int output(unsigned len) override
    {
        LineCodes::Row row;
        if (len != 0) {
            row.from = lineFrom_;
            row.count = eolAt_ - 12 - lineFrom_;
            row.len = len;
            // A line of whole bytes, not inverted: its row is its runs.
            const bool asDecoded = pos_ == len * 8 && !r_.Invert;
            row.white = asDecoded && !black_;
            const std::uint64_t end = codesEnd();
            row.asCoded = asDecoded && !odd_ && end != kNoEnd;
            if (row.asCoded)
                row.count = end - lineFrom_; // fill left out
            out_.inRuns = out_.inRuns || lost_;
            // Its codes end at least 12 bits before the EOL's end.
            neededTo_ = eolAt_ / 8;
            widest_ = std::max(widest_, len);
        }
        out_.rows.push_back(row);
        return 0;
    }
    void reset() override
    {
        pos_ = 0;
        black_ = false;
        r_.LineByte = 0;
        r_.LineBit = 0;
    }

    int flush() { return flushBlankLines(r_, *this); }
    unsigned widestLine() const { return widest_; }
    // Writes the position back to the record.
    void finish()
    {
        r_.LineByte = pos_ / 8;
        r_.LineBit = pos_ % 8;
    }

private:
    static constexpr unsigned kBits = kLineBufferSize * 8;
    static constexpr unsigned kFastLimit = kBits - 64;
    static constexpr std::uint64_t kNoEnd = ~std::uint64_t{0};
    // Bytes between rows kept rather than moved for.
    static constexpr std::uint64_t kGapBytes = 64 * 1024;

    // Where the line's last code ends (kNoEnd when that is not known): in
    // the byte the plain bytes last saw a run in, or where the bit walk saw
    // it end.
    std::uint64_t codesEnd() const
    {
        if (!runInByte_)
            return codeEnd_;
        const unsigned state = runByteState_ % (2 * kStatesPerColour);
        const std::uint8_t b = out_.bits[static_cast<std::size_t>(runByteBit_ / 8)];
        return runByteBit_ + codeEndTable()[state * 256 + b];
    }

    // A byte the byte table takes whole, its events applied as the bit walk
    // would: no dead end among them, and no run past the line buffer.
    // `codeEnd`: its bits up to the end of its last run's code.
    bool stepByte(const ByteStep& step, std::uint64_t at, CodeMark mark, unsigned codeEnd)
    {
        for (unsigned i = 0; i < step.count; ++i) {
            const std::uint16_t e = step.events[i];
            if ((e & ByteStep::kKindMask) == ByteStep::kEol) {
                odd_ = odd_ || mark == CodeMark::AfterMakeup;
                mark = CodeMark::LineStart;
                if (!endOfLine(at + step.eolEnd)) {
                    index_ = copy::state(mark, stateOf(step.next)) << 8;
                    return false;
                }
                continue;
            }
            const unsigned run = e & ByteStep::kLengthMask;
            const bool black = (e & ByteStep::kKindMask) == ByteStep::kBlackRun;
            odd_ = odd_ || !canonicalCode(mark, run, black);
            black_ = black_ || (black && run != 0);
            pos_ += run;
            // An EOL ends a line at least 12 bits after its last code, so
            // the last run's code in a byte with an EOL is the next line's.
            codeEnd_ = at + codeEnd > lineFrom_ ? at + codeEnd : kNoEnd;
            runInByte_ = false;
            eols = 0;
        }
        index_ = copy::state(mark, stateOf(step.next)) << 8;
        return true;
    }

    // An EOL whose last bit is before bit `eolEnd`: a line of 216 or 256
    // whole bytes goes to line completion, any other is dropped, as PageWalk
    // does; the next line's codes start after it.
    bool endOfLine(std::uint64_t eolEnd)
    {
        if (pos_ != 0) {
            const unsigned len = pos_ / 8;
            if (len == kNormalLineBytes || len == kWideLineBytes) {
                r_.LineByte = len;
                r_.LineBit = pos_ % 8;
                eolAt_ = eolEnd;
                result = completeLine(r_, *this);
            } else {
                reset();
                ++r_.DroppedLines;
            }
        }
        ++eols;
        lineFrom_ = eolEnd;
        odd_ = false;
        lost_ = false;
        runInByte_ = false;
        codeEnd_ = kNoEnd;
        return result >= 0;
    }

    TUnpackFax& r_;
    LineCodes& out_;
    const std::uint32_t* table_;
    std::uint32_t index_ = 0; // the copy table's state, times 256
    unsigned pos_ = 0;        // the line's position, in pixels
    bool black_ = false;      // the line has a black pixel
    bool odd_ = false;        // the line's codes are not the coder's own
    bool lost_ = false;       // the line's codes were let go
    std::uint64_t lineFrom_ = 0; // where the line's codes start, a bit of out_.bits
    std::uint64_t eolAt_ = 0;    // the end of the EOL that ends it
    // Where its last code ended, as the bit walk saw it; or, when
    // runInByte_, in the byte from bit runByteBit_, walked from state
    // runByteState_.
    std::uint64_t codeEnd_ = 0;
    std::uint64_t runByteBit_ = 0;
    unsigned runByteState_ = 0;
    bool runInByte_ = false;
    std::uint64_t neededTo_ = 0; // bytes of out_.bits that rows name
    const std::uint8_t* piece_ = nullptr;
    std::uint64_t pieceBit_ = 0; // the piece's first bit in out_.bits
    unsigned widest_ = 0;
};

// Completes the rows of a page `width` pixels wide. A page without lines is
// one white row, as the pixel pages have it. A change at the right edge is
// none: rows as wide as the page that end black there (`edgeBlack`) lose
// it, rows narrower keep theirs (white follows), and the list closes up.
void finishRows(RunRows& out, unsigned width, bool edgeBlack)
{
    out.width = width;
    out.height = static_cast<unsigned>(out.rowStart.size() - 1);
    if (out.height == 0) {
        out.rowStart.push_back(0);
        out.height = 1;
        return;
    }
    if (!edgeBlack)
        return;
    std::size_t to = 0;
    std::uint32_t from = 0;
    for (unsigned y = 0; y < out.height; ++y) {
        std::uint32_t last = out.rowStart[y + 1];
        if (last > from && out.changes[last - 1] == width)
            --last;
        for (std::uint32_t i = from; i < last; ++i)
            out.changes[to++] = out.changes[i];
        from = out.rowStart[y + 1];
        out.rowStart[y + 1] = static_cast<std::uint32_t>(to);
    }
    out.changes.resize(to);
}

} // namespace

int decodePage(TUnpackFax& r, const char* fileName, unsigned page)
{
    PixelLine line(r);
    return decodeInto(r, fileName, page, line);
}

int decodePageRuns(TUnpackFax& r, const char* fileName, unsigned page, RunRows& out)
{
    // Emptied, its memory kept for the next page.
    out.width = out.height = 0;
    out.highResolution = false;
    out.changes.clear();
    out.rowStart.assign(1, 0);
    int e = beginPage(r, fileName, page);
    if (e == 0) {
        // Room for the changes of any usual page, reserved once and never
        // touched beyond what a page fills: the list then grows in place,
        // not through copies whose every new page of memory faults in (the
        // first page of text used to touch twice what it kept).
        constexpr std::size_t kReserved = std::size_t{4} << 20;
        if (out.changes.capacity() < kReserved)
            out.changes.reserve(kReserved);
        RunLine line(r, out);
        e = decodeInto(r, fileName, page, line);
        if (e >= 0) {
            const unsigned pageBytes = (r.PageHeader.PageFlags & pfWide) ? kWideLineBytes : kNormalLineBytes;
            const unsigned widest = std::max(pageBytes, line.widestLine());
            finishRows(out, widest * 8, line.endedBlack(widest));
            out.highResolution = (r.PageHeader.PageFlags & pfHighResolution) != 0;
            return 0;
        }
    }
    out.changes.clear();
    out.rowStart.clear();
    return e;
}

int decodePageLines(TUnpackFax& r, const char* fileName, unsigned page, unsigned& lines)
{
    lines = 0;
    int e = beginPage(r, fileName, page);
    if (e == 0) {
        CountLine line(r);
        e = decodeInto(r, fileName, page, line);
        lines = line.lines();
    }
    return e;
}

int decodePageLineCodes(TUnpackFax& r, const char* fileName, unsigned page, LineCodes& out)
{
    // Emptied, its memory kept for the next page.
    out.width = out.height = 0;
    out.highResolution = false;
    out.inverted = r.Invert;
    out.bits.clear();
    out.rows.clear();
    out.inRuns = false;
    int e = beginPage(r, fileName, page);
    if (e == 0) {
        PageInput in;
        LineCodeWalk walk(r, out);
        e = openPage(r, fileName, page, in);
        if (e == 0)
            e = walkPage(r, fileName, in, walk);
        if (e >= 0 && out.inRuns) {
            out.bits.clear();
            out.rows.clear();
            e = decodePageRuns(r, fileName, page, out.runs);
            out.width = out.runs.width;
            out.height = out.runs.height;
            out.highResolution = out.runs.highResolution;
            return e;
        }
        if (e >= 0) {
            const unsigned pageBytes = (r.PageHeader.PageFlags & pfWide) ? kWideLineBytes : kNormalLineBytes;
            out.width = std::max(pageBytes, walk.widestLine()) * 8;
            out.height = out.rows.empty() ? 1 : static_cast<unsigned>(out.rows.size());
            out.highResolution = (r.PageHeader.PageFlags & pfHighResolution) != 0;
            out.bits.resize(out.bits.size() + 8);
            return 0;
        }
    }
    out.bits.clear();
    out.rows.clear();
    return e;
}

unsigned rowChanges(const LineCodes& page, const LineCodes::Row& row, std::uint16_t* out)
{
    unsigned room[kLineBufferSize * 8 + 2];
    Changes changes{room, 0};
    if (row.len != 0)
        decodeLineBits(page.bits.data(), row.from, row.count, changes);
    bool edgeBlack = false;
    unsigned n = rowOfLine(room, changes.n, row.len, page.inverted, out, edgeBlack);
    // A change at the page's edge is none (see finishRows).
    if (n != 0 && out[n - 1] == page.width)
        --n;
    return n;
}

} // namespace kfx
