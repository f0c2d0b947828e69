// Fast coding of bilevel rows for the formats that embed fax codes: the
// one-dimensional Modified Huffman code (ITU-T T.4) and the two-dimensional
// Group 4 code (ITU-T T.6). Rows are found word by word as lists of
// changing elements, and every run is one table lookup.
#pragma once

#include <cstdint>
#include <vector>

namespace kfx {

// The changing elements of a row of `width` pixels (MSB first, a 1 bit
// black; bits past `width` are ignored): the positions where a pixel's
// colour differs from the one before it, the pixel before the row white.
// Appended to `out`, which is cleared first.
void changingElements(const std::uint8_t* row, unsigned width, std::vector<unsigned>& out);

// Collects codes, the first transmitted bit into the top bit of each byte.
class MsbBitWriter {
public:
    explicit MsbBitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    ~MsbBitWriter() { flush(); }
    // `length` (at most 32) bits of `code`, its top bit first.
    void put(std::uint32_t code, unsigned length)
    {
        acc_ = (acc_ << length) | code;
        bits_ += length;
        if (bits_ >= 32) {
            bits_ -= 32;
            const std::uint32_t w = static_cast<std::uint32_t>(acc_ >> bits_);
            const std::uint8_t b[4] = {static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16),
                                       static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)};
            out_.insert(out_.end(), b, b + 4);
        }
    }
    // The codes of one run: make-up codes as needed, then a terminating one.
    void putRun(unsigned run, bool black);
    // Pads the last byte with zero bits and writes what is held.
    void flush();

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;
    unsigned bits_ = 0;
};

// Rows of a page image: `height` rows of `stride` bytes, `width` pixels.
struct BitRows {
    const std::uint8_t* bits;
    unsigned width, height, stride;
};

// The page in the one-dimensional code, MSB first: with `withEols` each row
// is preceded by an EOL and the page ends with RTC (six EOLs), as TIFF's
// T.4 compression stores it; without, rows follow one another bit for bit,
// as PDF's CCITT filter with K 0 reads them.
std::vector<std::uint8_t> codeModifiedHuffman(const BitRows& page, bool withEols);

// The page in the Group 4 code, MSB first, ended by EOFB and padded to a
// byte, as TIFF's compression 4 and PDF's CCITT filter with K -1 read it.
std::vector<std::uint8_t> codeGroup4(const BitRows& page);

} // namespace kfx
