/*
 * Builds the decoder's lookup tables by running the one-bit walk over every resting state and
 * every input byte, so the tables agree with walkBit by construction. makeByteTable records each
 * byte's events and the state that follows. makeFastTable packs the entries that hold only a few
 * runs into four bytes, and makeLeadTable builds on those. makeCodeEndTable and makeCopyTable
 * repeat the walk, the latter also tracking a CodeMark to recognise the codes the coder itself
 * writes.
 */
#include "engine/decode_step.h"

#include "engine/decode_tree.h"

namespace kfx {

std::vector<ByteStep> makeByteTable(const TTreeArray& white, const TTreeArray& black)
{
    // There is one entry per state per byte, indexed state * 256 + byte, as stateOf and stateIndex
    // number the states.
    std::vector<ByteStep> table(2 * kStatesPerColour * 256);
    for (unsigned state = 0; state < 2 * kStatesPerColour; ++state) {
        const WalkState start = stateOf(state);
        const TTreeRec& node = (start.black ? black : white)[start.node];
        // The walk rests between bytes only at inner nodes; other states
        // never occur and are left to the bit walk.
        const bool resting = start.skipOnes || (node.Next0 > 0 && node.Next1 > 0);
        for (unsigned byte = 0; byte < 256; ++byte) {
            ByteStep& step = table[state * 256 + byte];
            step = {};
            if (!resting) {
                step.next = static_cast<std::uint16_t>(state);
                // A count of 0xFF sends the byte to the bit walk. Such entries keep their own
                // state as next.
                step.count = 0xFF;
                continue;
            }
            WalkState s = start;
            unsigned count = 0;
            bool overflow = false;
            unsigned total = 0;
            // Events past kMaxEvents are still counted, but the entry is then marked 0xFF.
            auto emit = [&](std::uint16_t code) {
                if (count < ByteStep::kMaxEvents)
                    step.events[count] = code;
                else
                    overflow = true;
                ++count;
            };
            // The bits are taken least significant first, bit 0 of the byte being the first one
            // read.
            for (unsigned bit = 0; bit < 8; ++bit) {
                unsigned run = 0;
                const bool wasBlack = s.black;
                switch (walkBit(white, black, s, (byte >> bit) & 1, run)) {
                case WalkEvent::Run:
                    emit(static_cast<std::uint16_t>((wasBlack ? ByteStep::kBlackRun : 0) | run));
                    total += run;
                    // A make-up code of 64 or more is followed by a terminating code of the same
                    // colour, so only a shorter run turns the colour.
                    if (run < 64)
                        s.black = !s.black; // a terminating code turns the colour
                    break;
                case WalkEvent::Eol:
                    emit(ByteStep::kEol);
                    // A later EOL in the byte overwrites this one. An EOL whose code ends on bit 5
                    // gives 6.
                    step.eolEnd = static_cast<std::uint8_t>(bit + 1);
                    break;
                case WalkEvent::DeadEnd: emit(ByteStep::kDeadEnd); break;
                case WalkEvent::None: break;
                }
            }
            step.next = static_cast<std::uint16_t>(stateIndex(s));
            step.count = overflow ? 0xFF : static_cast<std::uint8_t>(count);
            // Saturates at 0xFFFF.
            step.totalRun = static_cast<std::uint16_t>(total > 0xFFFF ? 0xFFFF : total);
        }
    }
    return table;
}

std::vector<std::uint32_t> makeFastTable(const std::vector<ByteStep>& table)
{
    std::vector<std::uint32_t> out(table.size(), fast::kSpecial);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ByteStep& step = table[i];
        // Only three run slots fit in the four bytes.
        if (step.count > 3)
            continue; // also the bytes left to the bit walk (0xFF)
        std::uint32_t entry = 0;
        unsigned total = 0;
        bool plain = true;
        for (unsigned k = 0; k < step.count; ++k) {
            const std::uint16_t e = step.events[k];
            const unsigned kind = e & ByteStep::kKindMask;
            const unsigned len = e & ByteStep::kLengthMask;
            if (kind != 0 && kind != ByteStep::kBlackRun)
                plain = false;
            // A length under 64 is stored as it stands; longer lengths become kMakeup plus the
            // count of 64s. A black run of 128 is stored as 0x40 | 2 | 0x80 = 0xC2.
            unsigned code = len < 64 ? len : fast::kMakeup | len / 64;
            // For example, 100 is not a multiple of 64, and 63 * 64 is the most that six bits can
            // count.
            if (len >= 64 && (len % 64 != 0 || len / 64 > 63))
                plain = false; // no run code has such a length
            if (kind == ByteStep::kBlackRun)
                code |= fast::kBlack;
            total += len;
            entry |= std::uint32_t{code} << (8 * k);
        }
        // Rounded up: runs of 10 and 70 sum to 80, which gives 2.
        const unsigned total64 = (total + 63) / 64;
        if (!plain || total64 > fast::kTotalMask)
            continue;
        entry |= std::uint32_t{total64} << fast::kTotalShift;
        // A byte with no events keeps total 0 and has no run flag, and its unused slots read as
        // white runs of 0.
        if (step.count > 0)
            entry |= fast::kHasRun;
        out[i] = entry;
    }
    return out;
}

std::vector<std::uint64_t> makeLeadTable(const std::vector<ByteStep>& table)
{
    const std::vector<std::uint32_t> fastEntries = makeFastTable(table);
    std::vector<std::uint64_t> out(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ByteStep& step = table[i];
        std::uint64_t entry = std::uint64_t{step.next} << 8;
        const std::uint32_t f = fastEntries[i];
        if ((f & fast::kSpecial) != 0) {
            out[i] = entry | lead::kNoPattern;
            continue;
        }
        if ((f & fast::kHasRun) != 0)
            entry |= lead::kHasRun;
        std::uint64_t pattern = 0;
        unsigned at = 0;
        bool fits = true;
        for (unsigned k = 0; k < step.count && fits; ++k) {
            const unsigned len = step.events[k] & ByteStep::kLengthMask;
            const bool black = (step.events[k] & ByteStep::kKindMask) == ByteStep::kBlackRun;
            // Every run must end within the 46 pixel bits if it is black, or within 126 if it is
            // white.
            fits = at + len <= (black ? lead::kPixelBits : lead::kMaxWhiteLength);
            if (fits && black && len != 0)
                pattern |= (~std::uint64_t{0} << (64 - len)) >> at;
            at += len;
        }
        // Black pixels reach at most the next word; white alone may pass it.
        fits = fits && at <= (pattern != 0 ? lead::kMaxLength : lead::kMaxWhiteLength);
        // The pattern lies only in bits 18-63, and `at` is at most 126, so both fit in one word
        // beside next.
        out[i] = entry | (fits ? pattern | at : lead::kNoPattern);
    }
    return out;
}

std::vector<std::uint8_t> makeCodeEndTable(const TTreeArray& white, const TTreeArray& black)
{
    // A zero entry stands both for no code end and for states that never rest between bytes.
    std::vector<std::uint8_t> table(kByteTableEntries, 0);
    for (unsigned state = 0; state < 2 * kStatesPerColour; ++state) {
        const WalkState start = stateOf(state);
        const TTreeRec& node = (start.black ? black : white)[start.node];
        if (!start.skipOnes && (node.Next0 <= 0 || node.Next1 <= 0))
            continue; // never a state between bytes
        for (unsigned byte = 0; byte < 256; ++byte) {
            WalkState s = start;
            unsigned end = 0;
            for (unsigned bit = 0; bit < 8; ++bit) {
                unsigned run = 0;
                // Each run moves `end` on, so the last run in the byte decides it. The colour
                // turns as in the byte table.
                if (walkBit(white, black, s, (byte >> bit) & 1, run) == WalkEvent::Run) {
                    end = bit + 1;
                    if (run < 64)
                        s.black = !s.black;
                }
            }
            table[state * 256 + byte] = static_cast<std::uint8_t>(end);
        }
    }
    return table;
}

std::vector<std::uint32_t> makeCopyTable(const TTreeArray& white, const TTreeArray& black)
{
    std::vector<std::uint32_t> table(std::size_t{copy::kStates} * 256, copy::kSpecial);
    for (unsigned state = 0; state < copy::kStates; ++state) {
        // The mark is the state's third: division by 2 * kStatesPerColour gives the mark, and the
        // remainder gives the walk state.
        const auto startMark = static_cast<CodeMark>(state / (2 * kStatesPerColour));
        const WalkState start = stateOf(state % (2 * kStatesPerColour));
        const TTreeRec& node = (start.black ? black : white)[start.node];
        // As in the byte table, the walk rests only at inner nodes; a walk
        // skipping after a dead end is in a line that is re-coded anyway.
        if (start.skipOnes || node.Next0 <= 0 || node.Next1 <= 0)
            continue;
        for (unsigned byte = 0; byte < 256; ++byte) {
            WalkState s = start;
            CodeMark mark = startMark;
            bool plain = true, hadRun = false, blackPixels = false;
            unsigned advance = 0;
            // The walk stops as soon as a code is out of place.
            for (unsigned bit = 0; bit < 8 && plain; ++bit) {
                const unsigned b = (byte >> bit) & 1;
                unsigned run = 0;
                const bool wasBlack = s.black;
                switch (walkBit(white, black, s, b, run)) {
                case WalkEvent::Run:
                    plain = canonicalCode(mark, run, wasBlack);
                    hadRun = true;
                    advance += run;
                    blackPixels = blackPixels || (wasBlack && run != 0);
                    if (run < 64)
                        s.black = !s.black;
                    break;
                case WalkEvent::Eol:
                case WalkEvent::DeadEnd: plain = false; break;
                case WalkEvent::None: break;
                }
            }
            // Bytes whose runs are all 0, and advances over 2047 (the limit of the 11-bit field),
            // stay special.
            if (!plain || (hadRun && advance == 0) || advance > copy::kAdvanceMask)
                continue;
            // The state packs the mark after the byte together with the walk state.
            table[std::size_t{state} * 256 + byte] = (copy::state(mark, s) << 8) |
                                                    (advance << copy::kAdvanceShift) |
                                                    (blackPixels ? copy::kBlack : 0);
        }
    }
    return table;
}

} // namespace kfx
