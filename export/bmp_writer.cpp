// Uncompressed 1-bit BMP files, rows stored bottom-up.
#include "export/writers.h"
#include "export/writer_support.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

using namespace kfx;

namespace {

// The three sizes add up: a 14-byte file header, a 40-byte info header and two 4-byte palette
// entries end at byte 62, where the pixel rows start.
constexpr unsigned kFileHeaderSize = 14;
constexpr unsigned kInfoHeaderSize = 40;
constexpr unsigned kPixelOffset = 62;

// Colour 0 black, colour 1 white (blue, green, red, reserved).
constexpr std::array<std::uint8_t, 8> BmpPalette = {0, 0, 0, 0, 255, 255, 255, 0};

} // namespace

// Writes the page held in Unpack's store as a 1-bit BMP. StoreWidth counts bytes per row, so the
// image is StoreWidth * 8 pixels wide. Returns the first error code met, or else the result of
// bfClose.
int upStoreToBmp(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName)
{
    StoreRelease release(Unpack);
    const std::string name = upOutputName(OutFileName, InFileName, "BMP");
    // A page without lines is one white row of its width: readers refuse
    // an image without rows.
    const bool empty = Unpack.StoreLines == 0 || !Unpack.StoreBits();
    const std::vector<std::uint8_t> blank = empty ? kfx::blankRow(Unpack) : std::vector<std::uint8_t>();
    const unsigned height = empty ? 1 : Unpack.StoreLines;
    const unsigned width = empty ? static_cast<unsigned>(blank.size()) : Unpack.StoreWidth;
    if (height > kBmpMaxRows)
        return ecBmpTooTall;
    // BMP rows are padded to a multiple of 4 bytes: 216 bytes (1728 pixels) stays 216, and 257
    // becomes 260. The padding keeps the 0xFF the row starts with, because each row overwrites
    // only its first width bytes.
    const unsigned rowBytes = (width + 3) & ~3u;
    std::vector<std::uint8_t> row;
    try {
        row.assign(rowBytes, 0xFF);
    } catch (const std::bad_alloc&) {
        return ecOutOfMemory;
    }

    std::array<std::uint8_t, kPixelOffset> header{};
    header[0] = 'B';
    header[1] = 'M';
    put32(&header[2], kPixelOffset + rowBytes * height);
    put32(&header[10], kPixelOffset);
    put32(&header[14], kInfoHeaderSize);
    // The width is given in pixels. The positive height makes readers take the first row written
    // as the bottom one, and the header bytes left at zero mean no compression.
    put32(&header[18], width * 8);
    put32(&header[22], height);
    put16(&header[26], 1); // planes
    put16(&header[28], 1); // bits per pixel
    std::copy(BmpPalette.begin(), BmpPalette.end(), header.begin() + kFileHeaderSize + kInfoHeaderSize);

    PBufferedFile out;
    if (const int e = bfCreate(out, name.c_str(), kfx::outputRules(Unpack, InFileName)))
        return e;
    if (const int e = bfWrite(out, header.data(), kPixelOffset))
        return e;
    // Bottom-up, inverted: a black store pixel (1) becomes colour 0.
    const std::uint8_t* bits = empty ? blank.data() : Unpack.StoreBits();
    BlockWriter rows(out);
    // The test y-- > 0 runs y from height - 1 down to 0 without wrapping the unsigned counter, so
    // the last stored row is written first.
    for (unsigned y = height; y-- > 0;) {
        const std::uint8_t* src = bits + std::size_t{y} * width;
        for (unsigned i = 0; i < width; ++i)
            row[i] = static_cast<std::uint8_t>(~src[i]);
        if (const int e = rows.put(row.data(), rowBytes))
            return e;
    }
    if (const int e = rows.finish())
        return e;
    return bfClose(out);
}

int upUnpackPageToBmp(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName,
                      unsigned Page)
{
    const StoreLimit limit(Unpack, kBmpMaxRows, ecBmpTooTall);
    if (const int e = upUnpackPageToBuffer(Unpack, InFileName, Page, false))
        return e;
    return upStoreToBmp(Unpack, InFileName, OutFileName);
}

int upUnpackFileToBmp(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName)
{
    const StoreLimit limit(Unpack, kBmpMaxRows, ecBmpTooTall);
    if (const int e = upUnpackFileToBuffer(Unpack, InFileName))
        return e;
    return upStoreToBmp(Unpack, InFileName, OutFileName);
}
