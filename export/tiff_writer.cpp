// Little-endian baseline TIFF: one bilevel image in one PackBits strip.
#include "export/writers.h"
#include "export/writer_support.h"

#include <array>
#include <new>

using namespace kfx;

namespace {

// Writes the page store as a little-endian TIFF: one bilevel image in a single PackBits strip that
// follows the header directly. The page and file entry points first decode into the store under a
// row limit, then call upStoreToTiff. That writer puts a header with a zero strip length, codes
// and writes every row through a BlockWriter while summing their coded lengths, then seeks back
// and rewrites the header with the true strip length.
constexpr std::uint32_t kStripOffset = kTiffHeaderSize;

// The header image: byte order, version, the directory of nine entries (tag,
// type 3 SHORT / 4 LONG, count 1, value) and the end of the directory chain.
// The values that change from file to file are filled in by makeHeader.
std::array<std::uint8_t, kTiffHeaderSize> makeHeader(unsigned width, unsigned height,
                                                     std::uint32_t stripBytes)
{
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t value;
    };
    const Entry entries[] = {
        {255, 3, 1},              // SubfileType: full-resolution image
        {256, 3, width * 8},      // ImageWidth
        {257, 3, height},         // ImageLength
        {258, 3, 1},              // BitsPerSample
        {259, 3, 32773},          // Compression: PackBits
        {262, 3, 0},              // PhotometricInterpretation: WhiteIsZero
        {273, 4, kStripOffset},   // StripOffsets
        {278, 4, height},         // RowsPerStrip
        {279, 4, stripBytes},     // StripByteCounts
    };
    std::array<std::uint8_t, kTiffHeaderSize> h{};
    h[0] = 'I';
    h[1] = 'I';
    put16(&h[2], 42);
    put32(&h[4], 8);
    put16(&h[8], 9);
    std::uint8_t* p = &h[10];
    for (const Entry& e : entries) {
        put16(p, e.tag);
        put16(p + 2, e.type);
        put32(p + 4, 1);
        // A SHORT value takes the first two bytes of the four-byte field; the other two stay zero
        // from h{}. ImageWidth fits in 16 bits only because upStoreToTiff rejects wider pages.
        if (e.type == 3)
            put16(p + 8, e.value);
        else
            put32(p + 8, e.value);
        p += 12;
    }
    // The offset of the next directory, bytes 118-121, stays 0.
    return h;
}

} // namespace

// Runs of 2 to 128 equal bytes become a header byte of 1 minus the run length, then the byte.
// Other bytes go into literal groups of up to 128, whose header is the count minus one. For
// example, 00 00 00 FF codes as FE 00 00 FF.
unsigned upPackBitsLine(const std::uint8_t* Row, unsigned Width, std::uint8_t* Out)
{
    unsigned n = 0;
    unsigned literalHeader = 0; // position of the open literal group's header
    bool literalOpen = false;
    for (unsigned i = 0; i < Width;) {
        if (i + 1 < Width && Row[i + 1] == Row[i]) {
            unsigned run = 2;
            while (i + run < Width && run < 128 && Row[i + run] == Row[i])
                ++run;
            Out[n++] = static_cast<std::uint8_t>(1 - static_cast<int>(run));
            Out[n++] = Row[i];
            literalOpen = false;
            i += run;
            continue;
        }
        // A run closes the open group, so a byte after a run always starts a new literal header.
        if (literalOpen && Out[literalHeader] < 127) {
            ++Out[literalHeader];
        } else {
            literalHeader = n;
            Out[n++] = 0;
            literalOpen = true;
        }
        Out[n++] = Row[i];
        ++i;
    }
    return n;
}

int upStoreToTiff(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName)
{
    // Frees the store on every return below, failures included.
    StoreRelease release(Unpack);
    const std::string name = upOutputName(OutFileName, InFileName, "TIF");
    const unsigned width = Unpack.StoreWidth;
    const unsigned height = Unpack.StoreLines;
    // width counts bytes, so eight pixels each; the 64-bit product cannot wrap.
    if (std::uint64_t{width} * 8 > kTiffMaxSide || height > kTiffMaxSide)
        return ecTiffTooLarge;
    std::vector<std::uint8_t> coded;
    try {
        // The worst case, one literal header per 128 bytes, stays under 2 x width, with spare
        // bytes.
        coded.resize(std::size_t{2} * width + 2);
    } catch (const std::bad_alloc&) {
        return ecOutOfMemory;
    }

    PBufferedFile out;
    if (const int e = bfCreate(out, name.c_str(), kfx::outputRules(Unpack, InFileName)))
        return e;
    // The strip length is known only after all rows are coded, so this header is a placeholder
    // that is overwritten below.
    auto header = makeHeader(width, height, 0);
    if (const int e = bfWrite(out, header.data(), kTiffHeaderSize))
        return e;
    std::uint32_t total = 0;
    const std::uint8_t* bits = Unpack.StoreBits();
    BlockWriter rows(out);
    for (unsigned y = 0; y < height; ++y) {
        const unsigned n = upPackBitsLine(bits + std::size_t{y} * width, width, coded.data());
        total += n;
        if (const int e = rows.put(coded.data(), n))
            return e;
    }
    // The last gathered block must reach the file before the seek back to offset 0.
    if (const int e = rows.finish())
        return e;
    header = makeHeader(width, height, total);
    if (const int e = bfSeek(out, 0))
        return e;
    if (const int e = bfWrite(out, header.data(), kTiffHeaderSize))
        return e;
    return bfClose(out);
}

int upUnpackPageToTiff(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName,
                       unsigned Page)
{
    // Caps store rows at the TIFF limit while decoding, so a page that is too tall fails as it
    // arrives; the previous limit comes back on return.
    const StoreLimit limit(Unpack, kTiffMaxSide, ecTiffTooLarge);
    if (const int e = upUnpackPageToBuffer(Unpack, InFileName, Page, false))
        return e;
    return upStoreToTiff(Unpack, InFileName, OutFileName);
}

int upUnpackFileToTiff(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName)
{
    const StoreLimit limit(Unpack, kTiffMaxSide, ecTiffTooLarge);
    if (const int e = upUnpackFileToBuffer(Unpack, InFileName))
        return e;
    return upStoreToTiff(Unpack, InFileName, OutFileName);
}
