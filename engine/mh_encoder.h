// Our own Modified Huffman encoder and APF file writer. It makes the fixture
// faxes of the tests and the bundled samples, and backs `kestrixfax pack`.
#pragma once

#include "engine/fax_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kfx {

// A bilevel page image: rows of (width + 7) / 8 bytes, pixel 0 in bit 0x80
// of byte 0, a 1 bit black.
struct RasterPage {
    unsigned width = 1728;
    unsigned height = 0;
    bool highResolution = true;
    std::vector<std::uint8_t> bits;

    RasterPage() = default;
    RasterPage(unsigned w, unsigned h, bool high = true);

    unsigned rowBytes() const { return (width + 7) / 8; }
    std::uint8_t* row(unsigned y) { return bits.data() + std::size_t{y} * rowBytes(); }
    const std::uint8_t* row(unsigned y) const { return bits.data() + std::size_t{y} * rowBytes(); }
    bool pixel(unsigned x, unsigned y) const;
    void setPixel(unsigned x, unsigned y, bool black = true);
    // Paints a rectangle, clipped to the page.
    void fillRect(unsigned x, unsigned y, unsigned w, unsigned h, bool black = true);
};

// Collects code words into a byte stream, first bit into bit 0 of each byte.
class BitWriter {
public:
    // `code` in bit-reversed form (first transmitted bit in bit 0).
    void put(std::uint32_t code, unsigned length);
    void putZeros(unsigned count);
    void padToByte();
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take();

private:
    std::vector<std::uint8_t> bytes_;
    unsigned bitPos_ = 0; // bits used in the last byte, 0 when it is complete
};

// Appends the codes of one run: make-up codes as needed, then a terminating
// code.
void encodeRun(BitWriter& out, unsigned run, bool black);

// Appends the run codes of one row of `width` pixels (no EOL).
void encodeRuns(BitWriter& out, const std::uint8_t* row, unsigned width);

// Appends one EOL code, 000000000001.
void encodeEol(BitWriter& out);

enum class PageLayout {
    Chunked, // one coded line per chunk, as APF writers store pages
    Plain,   // one continuous bit stream
};

// The page data of one page (what follows its page header).
std::vector<std::uint8_t> encodePageData(const RasterPage& page, PageLayout layout);

std::uint16_t pageFlagsFor(const RasterPage& page, PageLayout layout);

struct ApfOptions {
    PageLayout layout = PageLayout::Chunked;
    std::string stationId;       // up to 20 characters
    std::uint32_t dateTime = 0;  // DOS packed date and time
};

// A whole APF file: header, then each page header followed by its data.
std::vector<std::uint8_t> buildApfFile(const std::vector<RasterPage>& pages,
                                       const ApfOptions& options = {});

// Builds and writes an APF file; nothing half-written is left behind on
// failure. 0 or a negative error code.
int writeApfFile(const char* path, const std::vector<RasterPage>& pages,
                 const ApfOptions& options = {});

// DOS packed date and time of a broken-down local time.
std::uint32_t dosDateTime(int year, int month, int day, int hour, int minute, int second);

} // namespace kfx
