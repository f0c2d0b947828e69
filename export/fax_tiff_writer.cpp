// Multi-page fax TIFF: one image per page, in the fax archive form (CCITT
// T.4 one-dimensional coding) unless Group 4 or PackBits is asked for, the
// fax's resolution and the page numbers recorded.
#include "export/fax_pages.h"
#include "export/writer_support.h"
#include "export/writers.h"

#include <vector>

namespace {

struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
};

constexpr std::uint16_t kShort = 3, kLong = 4, kRational = 5;

void packBitsPage(const kfx::RasterPage& page, std::vector<std::uint8_t>& strip)
{
    strip.resize(std::size_t{page.height} * (2 * page.rowBytes() + 2));
    std::size_t used = 0;
    for (unsigned y = 0; y < page.height; ++y)
        used += upPackBitsLine(page.row(y), page.rowBytes(), strip.data() + used);
    strip.resize(used);
}

} // namespace

int upUnpackFileToFaxTiff(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName)
{
    TFaxHeaderRec header{};
    if (const int e = upGetFaxHeader(&Unpack, InFileName, header))
        return e;
    if (header.PageCount == 0)
        return ecNoPages;
    const std::uint8_t coding = Unpack.Coding == kCodingDefault ? kCodingGroup3 : Unpack.Coding;
    const std::string name = upOutputName(OutFileName ? OutFileName : "", InFileName, "TIF");
    PBufferedFile file;
    if (const int e = bfCreate(file, name.c_str(), kfx::outputRules(Unpack, InFileName)))
        return e;
    std::uint8_t head[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
    int e = bfWrite(file, head, sizeof head);
    std::uint32_t pos = sizeof head;
    // The first directory follows the header; each page block is
    // [directory][resolutions][strip] and names the next block.
    std::uint16_t compression = 3; // CCITT T.4
    if (coding == kCodingGroup4)
        compression = 4; // CCITT T.6
    else if (coding == kCodingPackBits)
        compression = 32773;
    const auto writePage = [&](const kfx::exporting::CodedPage& page, unsigned n, unsigned count) {
        if (e != 0)
            return e;
        const std::uint16_t entries = coding == kCodingPackBits ? 15 : 16;
        const std::uint32_t ifdSize = 2 + 12 * entries + 4;
        const std::uint32_t xres = pos + ifdSize, yres = xres + 8, stripAt = yres + 8;
        const std::vector<std::uint8_t>& strip = page.bytes;
        std::uint32_t next = stripAt + static_cast<std::uint32_t>(strip.size());
        // Blocks start on a word boundary: an odd strip gains a byte.
        const bool pad = (next & 1) != 0;
        next += pad;
        std::vector<Entry> list = {
            {254, kLong, 1, 2},                                    // NewSubfileType: a page
            {256, kLong, 1, page.width},                           // ImageWidth
            {257, kLong, 1, page.height},                          // ImageLength
            {258, kShort, 1, 1},                                   // BitsPerSample
            {259, kShort, 1, compression},                         // Compression
            {262, kShort, 1, 0},                                   // WhiteIsZero
            {266, kShort, 1, 1},                                   // FillOrder: MSB first
            {273, kLong, 1, stripAt},                              // StripOffsets
            {277, kShort, 1, 1},                                   // SamplesPerPixel
            {278, kLong, 1, std::max(1u, page.height)},            // RowsPerStrip
            {279, kLong, 1, static_cast<std::uint32_t>(strip.size() + pad)}, // StripByteCounts
            {282, kRational, 1, xres},                             // XResolution
            {283, kRational, 1, yres},                             // YResolution
        };
        if (coding == kCodingGroup3)
            list.push_back({292, kLong, 1, 0}); // T4Options: 1-D
        else if (coding == kCodingGroup4)
            list.push_back({293, kLong, 1, 0}); // T6Options
        list.push_back({296, kShort, 1, 2});                       // ResolutionUnit: inch
        list.push_back({297, kShort, 2, (n - 1) | (count << 16)}); // PageNumber
        std::vector<std::uint8_t> block(ifdSize + 16);
        kfx::put16(block.data(), entries);
        for (unsigned i = 0; i < entries; ++i) {
            std::uint8_t* p = block.data() + 2 + 12 * i;
            kfx::put16(p, list[i].tag);
            kfx::put16(p + 2, list[i].type);
            kfx::put32(p + 4, list[i].count);
            if (list[i].type == kShort && list[i].count == 1)
                kfx::put16(p + 8, list[i].value);
            else
                kfx::put32(p + 8, list[i].value);
        }
        kfx::put32(block.data() + 2 + 12 * entries, n < count ? next : 0);
        // A page turned a quarter has its resolutions swapped.
        const std::uint32_t across = 204, down = page.highResolution ? 196 : 98;
        const bool swapped = (upPageTurn(Unpack, n) & 1) != 0;
        kfx::put32(block.data() + ifdSize, swapped ? down : across);
        kfx::put32(block.data() + ifdSize + 4, 1);
        kfx::put32(block.data() + ifdSize + 8, swapped ? across : down);
        kfx::put32(block.data() + ifdSize + 12, 1);
        static const std::uint8_t zero = 0;
        if (!(e = bfWrite(file, block.data(), static_cast<unsigned>(block.size()))) &&
            !(e = bfWrite(file, strip.data(), static_cast<unsigned>(strip.size()))) && pad)
            e = bfWrite(file, &zero, 1);
        pos = next;
        return e;
    };
    // Group 4 is coded from the runs of the decoded lines; PackBits takes
    // pixel rows, and so do turned pages, whatever their coding.
    int pageResult;
    if (upAnyPageTurned(Unpack, header.PageCount)) {
        pageResult = kfx::exporting::forEachCodedPage(
            Unpack, InFileName,
            [coding](const kfx::RasterPage& page, std::vector<std::uint8_t>& strip) {
                const kfx::BitRows rows{page.bits.data(), page.width, page.height, page.rowBytes()};
                if (coding == kCodingPackBits)
                    packBitsPage(page, strip);
                else
                    strip = coding == kCodingGroup4 ? kfx::codeGroup4(rows) : kfx::codeModifiedHuffman(rows, true);
                return 0;
            },
            writePage);
    } else if (coding == kCodingPackBits) {
        pageResult = kfx::exporting::forEachCodedPage(
            Unpack, InFileName,
            [](const kfx::RasterPage& page, std::vector<std::uint8_t>& strip) {
                packBitsPage(page, strip);
                return 0;
            },
            writePage);
    } else if (coding == kCodingGroup4) {
        pageResult = kfx::exporting::forEachCodedPage(
            Unpack, InFileName,
            [](const kfx::RunRows& page, std::vector<std::uint8_t>& strip) {
                kfx::codeGroup4(page, strip);
                return 0;
            },
            writePage);
    } else {
        // The same code as the fax's: each line's codes are copied where
        // they are the coder's own.
        pageResult = kfx::exporting::forEachCodedPage(
            Unpack, InFileName,
            [](const kfx::LineCodes& page, std::vector<std::uint8_t>& strip) {
                kfx::codeModifiedHuffman(page, true, strip);
                return 0;
            },
            writePage);
    }
    if (pageResult != 0 || e != 0) {
        bfAbort(file);
        return pageResult != 0 ? pageResult : e;
    }
    if (header.PageCount == 0) {
        // A fax without pages has no image: the file would not be a TIFF.
        bfAbort(file);
        return ecFaxBadFormat;
    }
    return bfClose(file);
}
