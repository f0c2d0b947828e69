// Fast coding of bilevel rows for the formats that embed fax codes: the
// one-dimensional Modified Huffman code (ITU-T T.4) and the two-dimensional
// Group 4 code (ITU-T T.6). Rows are found word by word as lists of
// changing elements, and every run is one table lookup.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdint>
#include <vector>

namespace kfx {

// The changing elements of a row of `width` pixels (MSB first, a 1 bit
// black; bits past `width` are ignored): the positions where a pixel's
// colour differs from the one before it, the pixel before the row white.
// Written to `out`, which has room for width + 1 of them; returns how many.
unsigned changingElements(const std::uint8_t* row, unsigned width, unsigned* out);
// The same into a vector, cleared first.
void changingElements(const std::uint8_t* row, unsigned width, std::vector<unsigned>& out);

// Every run's whole code for each colour: a make-up code and a terminating
// one joined (at most 25 bits), for runs up to the largest make-up code
// plus 63; longer runs repeat the largest make-up code first.
struct RunCodeTables {
    static constexpr unsigned kLargestMakeup = 2560;
    static constexpr unsigned kJoinedRuns = kLargestMakeup + 64;
    struct Code {
        std::uint32_t code;
        std::uint32_t length;
    };
    Code runs[2][kJoinedRuns]; // white, black
    Code largestMakeup[2];
    RunCodeTables();
};
extern const RunCodeTables kRunCodes;

// Collects codes, the first transmitted bit into the top bit of each byte,
// into `out` (which it keeps larger than what is written until flush()).
class MsbBitWriter {
public:
    explicit MsbBitWriter(std::vector<std::uint8_t>& out) : out_(out), pos_(out.size()) {}
    ~MsbBitWriter() { flush(); }
    // Room for `bytes` more bytes of codes; put() and putRun() write only
    // into room made so (a run past 2623 pixels takes 2 bytes more per 2560).
    void reserve(std::size_t bytes)
    {
        if (out_.size() - pos_ < bytes + 8)
            out_.resize(std::max(out_.size() * 2, pos_ + bytes + 8));
    }
    // `length` (at most 32) bits of `code`, its top bit first.
    void put(std::uint32_t code, unsigned length) { putWide(code, length); }
    // `length` (at most 57) bits of `code`, its top bit first: two joined
    // run codes at once. Every call stores the held bits' whole word and
    // keeps the part byte: no branch, which codes of a few bits each would
    // mispredict.
    void putWide(std::uint64_t code, unsigned length)
    {
        acc_ |= code << (64 - bits_ - length);
        bits_ += length;
        std::uint64_t w = acc_;
        if constexpr (std::endian::native == std::endian::little)
            w = __builtin_bswap64(w);
        std::memcpy(out_.data() + pos_, &w, 8);
        const unsigned whole = bits_ & ~7u;
        pos_ += whole / 8;
        acc_ <<= whole; // at most 56
        bits_ -= whole;
    }
    // The codes of one run: make-up codes as needed, then a terminating one.
    void putRun(unsigned run, bool black)
    {
        while (run >= RunCodeTables::kJoinedRuns) [[unlikely]] {
            put(kRunCodes.largestMakeup[black].code, kRunCodes.largestMakeup[black].length);
            run -= RunCodeTables::kLargestMakeup;
        }
        const RunCodeTables::Code& c = kRunCodes.runs[black][run];
        put(c.code, c.length);
    }
    // Pads the last byte with zero bits, writes what is held, and trims
    // `out` to what was written.
    void flush();

private:
    std::vector<std::uint8_t>& out_;
    std::size_t pos_;
    std::uint64_t acc_ = 0; // bits_ bits, from the top
    unsigned bits_ = 0;
};

// Rows of a page image: `height` rows of `stride` bytes, `width` pixels.
struct BitRows {
    const std::uint8_t* bits;
    unsigned width, height, stride;
};

// A page as rows of changing elements, without pixels: each row's list as
// changingElements reports it for a row of `width` pixels.
struct RunRows {
    unsigned width = 0;
    unsigned height = 0;
    bool highResolution = false;
    // Every row's changing elements, one row after another. Rows are at
    // most the decoder's line buffer wide (4096 pixels), so 16 bits hold
    // each: half the memory a page of text touches.
    std::vector<std::uint16_t> changes;
    // height + 1 offsets into `changes`: row y is [rowStart[y], rowStart[y + 1]).
    std::vector<std::uint32_t> rowStart;
};

// The page in the one-dimensional code, MSB first: with `withEols` each row
// is preceded by an EOL and the page ends with RTC (six EOLs), as TIFF's
// T.4 compression stores it; without, rows follow one another bit for bit,
// as PDF's CCITT filter with K 0 reads them.
std::vector<std::uint8_t> codeModifiedHuffman(const BitRows& page, bool withEols);
std::vector<std::uint8_t> codeModifiedHuffman(const RunRows& page, bool withEols);
// The same into `out`, whose memory is kept: a walk that hands each page's
// buffer back codes every page without allocating or faulting in memory.
void codeModifiedHuffman(const RunRows& page, bool withEols, std::vector<std::uint8_t>& out);

// The page in the Group 4 code, MSB first, ended by EOFB and padded to a
// byte, as TIFF's compression 4 and PDF's CCITT filter with K -1 read it.
std::vector<std::uint8_t> codeGroup4(const BitRows& page);
std::vector<std::uint8_t> codeGroup4(const RunRows& page);
void codeGroup4(const RunRows& page, std::vector<std::uint8_t>& out);

} // namespace kfx
