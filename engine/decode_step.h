// One bit of the decode walk, and the table that takes the walk a whole
// input byte at a time. The table is made from the bit walk itself.
#pragma once

#include "engine/fax_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kfx {

// Where the walk stands between bits: the colour whose tree it walks, the
// node, and whether 1 bits are being skipped after a dead end (only ever at
// the root).
struct WalkState {
    bool black = false;
    std::int32_t node = 0;
    bool skipOnes = false;
};

enum class WalkEvent : std::uint8_t { None, Run, Eol, DeadEnd };

// Takes one bit. A run leaves the colour as it is: whether the colour turns
// is the caller's decision. An EOL goes back to white; a dead end turns
// skip-ones on. Both, and a run, go back to the root.
inline WalkEvent walkBit(const TTreeArray& white, const TTreeArray& black, WalkState& s,
                         unsigned bit, unsigned& runLength)
{
    const TTreeArray& tree = s.black ? black : white;
    if (bit) {
        if (!s.skipOnes)
            s.node = tree[s.node].Next1;
    } else {
        s.skipOnes = false;
        s.node = tree[s.node].Next0;
    }
    const TTreeRec& n = tree[s.node];
    if (n.Next0 == kTreeEolLeaf) {
        s = WalkState{};
        return WalkEvent::Eol;
    }
    if (n.Next0 == kTreeRunLeaf) {
        runLength = static_cast<unsigned>(n.Next1);
        s.node = 0;
        return WalkEvent::Run;
    }
    if (n.Next0 == 0) {
        s.node = 0;
        s.skipOnes = true;
        return WalkEvent::DeadEnd;
    }
    return WalkEvent::None;
}

// The byte table. A state is (colour, node) or (colour, skipping at the
// root); an entry gives the state after the byte's eight bits and the
// events on the way, for a synchronised page on which every run fits the
// line.
struct ByteStep {
    static constexpr unsigned kMaxEvents = 5;
    // Event codes: bits 14-15 the kind (0 white run, 1 black run, 2 EOL,
    // 3 dead end), bits 0-11 the run length.
    static constexpr std::uint16_t kBlackRun = 1u << 14;
    static constexpr std::uint16_t kEol = 2u << 14;
    static constexpr std::uint16_t kDeadEnd = 3u << 14;
    static constexpr std::uint16_t kKindMask = 3u << 14;
    static constexpr std::uint16_t kLengthMask = 0x0FFF;

    std::uint16_t next;     // state after the byte
    std::uint8_t count;     // events, or 0xFF when more than kMaxEvents
    std::uint8_t eolEnd;    // the byte's bits up to the end of its EOL (1-8), 0 without one
    std::uint16_t totalRun; // sum of the byte's run lengths
    std::array<std::uint16_t, kMaxEvents> events;
};
static_assert(sizeof(ByteStep) == 16);

inline constexpr unsigned kStatesPerColour = kTreeSize; // nodes, plus one skipping state
inline constexpr unsigned kSkipState = kTreeSize - 1;   // never a used node (269 of 307 are)

inline unsigned stateIndex(const WalkState& s)
{
    return (s.black ? kStatesPerColour : 0) + (s.skipOnes ? kSkipState : static_cast<unsigned>(s.node));
}

inline WalkState stateOf(unsigned index)
{
    WalkState s;
    s.black = index >= kStatesPerColour;
    const unsigned local = index % kStatesPerColour;
    s.skipOnes = local == kSkipState;
    s.node = s.skipOnes ? 0 : static_cast<std::int32_t>(local);
    return s;
}

inline constexpr std::size_t kByteTableEntries = 2 * kStatesPerColour * 256;

// The fast form of an entry, four bytes, for bytes that hold nothing but
// runs, at most three. Bytes 0-2 are the runs (unused ones white runs of 0):
// bit 7 black, bit 6 a make-up code, bits 0-5 the length, in 64s for a
// make-up code. Byte 3: bit 7 the byte must go through its ByteStep instead
// (an EOL, a dead end, more than three events), bit 6 there is a run, bits
// 0-5 the sum of the run lengths in 64s, rounded up.
namespace fast {
inline constexpr std::uint32_t kSpecial = 0x80000000u;
inline constexpr std::uint32_t kHasRun = 0x40000000u;
inline constexpr unsigned kTotalShift = 24;
inline constexpr std::uint32_t kTotalMask = 63;
inline constexpr unsigned kBlack = 0x80;
inline constexpr unsigned kMakeup = 0x40;
} // namespace fast

// The embedded fast entries, [state * 256 + byte] as the byte table, made
// from it.
const std::uint32_t* fastTable();

// The entry the decoder reads first for every byte, eight bytes, made from
// the byte table and the fast entries:
// - bits 8-17: the state after the byte, times 256 (the index of the next
//   byte's entry without the byte);
// - bit 7: the byte is a fast entry's and has a run;
// - bits 0-6: for a fast entry's byte whose runs cover 63 pixels or less
//   with their black pixels among the first 46, or 126 or less all white,
//   the pixels covered; otherwise kNoPattern, which no position in a word
//   can take;
// - bits 18-63: then the black pixels of those runs, from the top bit.
// Such a byte paints with one shift while it stays in one word, and the
// chain from byte to byte needs this entry alone.
namespace lead {
inline constexpr std::uint64_t kLengthMask = 127;
inline constexpr std::uint64_t kNoPattern = 127;
inline constexpr std::uint64_t kHasRun = 128;
inline constexpr std::uint64_t kNextMask = 0x3FF00;
inline constexpr std::uint64_t kPixelMask = ~std::uint64_t{0} << 18;
inline constexpr unsigned kPixelBits = 46;
inline constexpr unsigned kMaxLength = 63;
inline constexpr unsigned kMaxWhiteLength = 126;
} // namespace lead
static_assert(2 * kStatesPerColour <= (lead::kNextMask >> 8) + 1);
const std::uint64_t* leadTable();
std::vector<std::uint64_t> makeLeadTable(const std::vector<ByteStep>& table);
std::vector<std::uint32_t> makeFastTable(const std::vector<ByteStep>& table);


// The table of the walk that copies codes (decodePageLineCodes): the byte
// table's walk, which also keeps a mark of the code before, so that a line
// whose codes are exactly those our coder writes for its runs is known as
// such. The coder writes each run as one make-up code when it is 64 or
// longer, then one terminating code; a terminating code of 0 only after a
// make-up code, or as a white run at the start of a line that starts black.
// (Fill between a line's last code and its EOL is no code: it is left out.)
enum class CodeMark : std::uint8_t { Plain, AfterMakeup, LineStart };

// Takes a run's code into the mark; false for a code our coder would not
// have written there.
inline bool canonicalCode(CodeMark& mark, unsigned run, bool black)
{
    bool ok = true;
    if (run >= 64) {
        ok = mark != CodeMark::AfterMakeup;
        mark = CodeMark::AfterMakeup;
        return ok;
    }
    if (run == 0)
        ok = mark == CodeMark::AfterMakeup || (mark == CodeMark::LineStart && !black);
    mark = CodeMark::Plain;
    return ok;
}

// An entry, four bytes, [state * 256 + byte], the state being mark * 2 *
// kStatesPerColour + stateIndex(walk):
// - bits 0-18: the state after the byte, times 256;
// - bits 19-29: the pixels its runs cover;
// - bit 30: a black run of at least a pixel among them;
// - bit 31: the byte is not one of plain runs our coder writes, each of its
//   own kind (an EOL, a dead end, a code out of place, a byte of runs of 0
//   alone, 2048 pixels or more): the bit walk takes it.
namespace copy {
inline constexpr unsigned kStates = 3 * 2 * kStatesPerColour;
inline constexpr std::uint32_t kNextMask = 0x7FFFF;
inline constexpr unsigned kAdvanceShift = 19;
inline constexpr std::uint32_t kAdvanceMask = 0x7FF;
inline constexpr std::uint32_t kBlack = 1u << 30;
inline constexpr std::uint32_t kSpecial = 1u << 31;
inline unsigned state(CodeMark mark, const WalkState& s)
{
    return static_cast<unsigned>(mark) * 2 * kStatesPerColour + stateIndex(s);
}
} // namespace copy
static_assert(copy::kStates * 256 <= copy::kNextMask + 1);
std::vector<std::uint32_t> makeCopyTable(const TTreeArray& white, const TTreeArray& black);
const std::uint32_t* copyTable();

// For each entry of the byte table, the byte's bits up to the end of its
// last run's code (1-8), or 0 when no code of a run ends in it.
std::vector<std::uint8_t> makeCodeEndTable(const TTreeArray& white, const TTreeArray& black);
const std::uint8_t* codeEndTable();

// The table of the code tables' trees, made at build time and embedded:
// kByteTableEntries entries, [state * 256 + byte].
const ByteStep* byteTable();

// Makes a table from two trees (the embedded table is made this way from the
// code tables' trees).
std::vector<ByteStep> makeByteTable(const TTreeArray& white, const TTreeArray& black);

} // namespace kfx
