// The one-dimensional run-length code of ITU-T T.4 (Modified Huffman).
#pragma once

#include <array>
#include <cstdint>

namespace kfx {

// A code word: Value holds Length bits. In the printed form the first
// transmitted bit is the most significant of the Length bits; in the
// reversed form it is bit 0, ready to be emitted into an APF bit stream,
// which is filled least significant bit first.
struct TCodeRec {
    std::uint16_t Value;
    std::uint16_t Length;
};

using TermCodeTable = std::array<TCodeRec, 64>;   // entry i codes run i
using MakeupCodeTable = std::array<TCodeRec, 40>; // entry i codes run (i + 1) * 64

struct CodeTables {
    TermCodeTable WhiteTermCodes;
    MakeupCodeTable WhiteMakeupCodes;
    TermCodeTable BlackTermCodes;
    MakeupCodeTable BlackMakeupCodes;
    TCodeRec EolCode;
};

// The tables as ITU-T T.4 prints them.
const CodeTables& printedCodeTables();

// The same tables bit-reversed, made once per process on first use.
const CodeTables& reversedCodeTables();

// Reverses the low Length bits of Value.
constexpr std::uint16_t reverseBits(std::uint16_t value, unsigned length)
{
    std::uint16_t r = 0;
    for (unsigned i = 0; i < length; ++i)
        if (value & (1u << i))
            r = static_cast<std::uint16_t>(r | (1u << (length - 1 - i)));
    return r;
}

} // namespace kfx
