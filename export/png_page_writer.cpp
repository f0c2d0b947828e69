// 1-bit PNG files of a page (or of a whole fax, pages one under another),
// with the resolution the pixels have after any doubling or scaling.
#include "export/png_writer.h"
#include "export/writer_support.h"
#include "export/writers.h"

#include <algorithm>
#include <utility>

int upStoreToPng(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName)
{
    kfx::StoreRelease release(Unpack);
    const std::string name = upOutputName(OutFileName, InFileName, "PNG");
    // The resolution of the page decoded (of the last, for a whole fax):
    // a normal page's rows are doubled or its pixels halved when asked.
    const std::uint16_t flags = Unpack.PageHeader.PageFlags;
    const bool fine = flags & pfHighResolution;
    const bool doubled = !fine && (Unpack.Flags & ufDoubleHeight);
    const bool halved = !fine && !doubled && (Unpack.Flags & ufHalfWidth);
    double xDpi = (halved ? 102.0 : 204.0) * Unpack.HorizMult / std::max(1u, Unpack.HorizDiv);
    double yDpi = (fine || doubled ? 196.0 : 98.0) * Unpack.VertMult / std::max(1u, Unpack.VertDiv);
    if (Unpack.StoreTurn & 1) // turned a quarter: across is down
        std::swap(xDpi, yDpi);
    // A page without lines is one white row: PNG has no empty images.
    const std::uint8_t blank[kWideLineBytes] = {};
    const bool empty = Unpack.StoreLines == 0 || Unpack.StoreWidth == 0 || !Unpack.StoreBits();
    const unsigned stride = empty ? ((flags & pfWide) ? kWideLineBytes : kNormalLineBytes) : Unpack.StoreWidth;
    std::vector<std::uint8_t> png;
    try {
        png = kfx::exporting::encodeBilevelPng(empty ? blank : Unpack.StoreBits(), stride * 8,
                                                empty ? 1 : Unpack.StoreLines, stride, xDpi, yDpi);
    } catch (const std::bad_alloc&) {
        return ecOutOfMemory;
    }
    if (png.empty())
        return ecOutOfMemory;
    upReleaseStore(Unpack); // the store's memory goes before the file is written
    PBufferedFile out;
    if (const int e = bfCreate(out, name.c_str(), kfx::outputRules(Unpack, InFileName)))
        return e;
    if (const int e = bfWrite(out, png.data(), static_cast<unsigned>(png.size())))
        return e;
    return bfClose(out);
}

int upUnpackPageToPng(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName, unsigned Page)
{
    if (const int e = upUnpackPageToBuffer(Unpack, InFileName, Page, false))
        return e;
    return upStoreToPng(Unpack, InFileName, OutFileName);
}

int upUnpackFileToPng(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName)
{
    if (const int e = upUnpackFileToBuffer(Unpack, InFileName))
        return e;
    return upStoreToPng(Unpack, InFileName, OutFileName);
}
