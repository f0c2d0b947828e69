/*
 * Encodes bilevel page images as Modified Huffman run codes and packs them into APF files.
 * RasterPage rows are read by encodeRuns, which turns each row into alternating white and black
 * run lengths. encodeRun then writes make-up and terminating codes from the bit-reversed tables
 * through BitWriter, which fills each byte from bit 0 up. encodePageData frames the lines either
 * as one continuous stream or as one length-prefixed chunk per line. buildApfFile lays out the
 * 64-byte file header followed by each page header and its data, and writeApfFile adds the
 * page-count check and the file write.
 */
#include "engine/mh_encoder.h"

#include "engine/unpacker.h"
#include "engine/code_tables.h"
#include "engine/run_coding.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cstring>

namespace kfx {

RasterPage::RasterPage(unsigned w, unsigned h, bool high)
    : width(w), height(h), highResolution(high), bits(std::size_t{(w + 7) / 8} * h, 0)
{
}

bool RasterPage::pixel(unsigned x, unsigned y) const
{
    // Pixels outside the page read as white instead of indexing past the row.
    return x < width && y < height && (row(y)[x >> 3] & (0x80u >> (x & 7))) != 0;
}

void RasterPage::setPixel(unsigned x, unsigned y, bool black)
{
    if (x >= width || y >= height)
        return;
    const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
    if (black)
        row(y)[x >> 3] |= mask;
    else
        row(y)[x >> 3] &= static_cast<std::uint8_t>(~mask);
}

void RasterPage::fillRect(unsigned x, unsigned y, unsigned w, unsigned h, bool black)
{
    const unsigned x1 = std::min(width, x + w);
    const unsigned y1 = std::min(height, y + h);
    for (unsigned yy = y; yy < y1; ++yy)
        for (unsigned xx = x; xx < x1; ++xx)
            setPixel(xx, yy, black);
}

void BitWriter::put(std::uint32_t code, unsigned length)
{
    // A byte at a time: what fits in the last byte, then whole bytes.
    while (length > 0) {
        // When bitPos_ is 0 the last byte is full (or there is none), so a zero byte is opened;
        // bits are only ever ORed in, so unused bits stay 0.
        if (bitPos_ == 0)
            bytes_.push_back(0);
        // Example with bitPos_ 5 and a 12-bit code: 3 bits fill the top of the current byte, 8
        // fill a new byte, and 1 starts a third, leaving bitPos_ at 1.
        const unsigned take = std::min(length, 8 - bitPos_);
        bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | ((code & ((1u << take) - 1)) << bitPos_));
        code >>= take;
        length -= take;
        bitPos_ = (bitPos_ + take) & 7;
    }
}

void BitWriter::putZeros(unsigned count)
{
    while (count > 0) {
        // Pieces of at most 32 bits keep each put within the width of its 32-bit code argument.
        const unsigned n = std::min(count, 32u);
        put(0, n);
        count -= n;
    }
}

void BitWriter::padToByte()
{
    // Dropping the position is enough to pad, since the rest of the last byte is already 0.
    bitPos_ = 0;
}

std::vector<std::uint8_t> BitWriter::take()
{
    bitPos_ = 0;
    return std::move(bytes_);
}

void encodeRun(BitWriter& out, unsigned run, bool black)
{
    const CodeTables& t = reversedCodeTables();
    const MakeupCodeTable& makeup = black ? t.BlackMakeupCodes : t.WhiteMakeupCodes;
    const TermCodeTable& term = black ? t.BlackTermCodes : t.WhiteTermCodes;
    constexpr unsigned kLargestMakeup = 2560;
    // Runs beyond the largest make-up code repeat it, then finish as usual.
    while (run >= kLargestMakeup + 64) {
        out.put(makeup.back().Value, makeup.back().Length);
        run -= kLargestMakeup;
    }
    if (run >= 64) {
        const TCodeRec& m = makeup[run / 64 - 1];
        out.put(m.Value, m.Length);
    }
    const TCodeRec& c = term[run % 64];
    out.put(c.Value, c.Length);
}

void encodeRuns(BitWriter& out, const std::uint8_t* row, unsigned width)
{
    // thread_local reuses one buffer per thread across rows without sharing it between threads.
    thread_local std::vector<unsigned> changes;
    changingElements(row, width, changes);
    bool black = false; // lines start white; a black start is a white run of 0
    unsigned x = 0;
    // Each changing element ends the current run and flips the colour, so runs alternate starting
    // with white.
    for (unsigned c : changes) {
        encodeRun(out, c - x, black);
        x = c;
        black = !black;
    }
    // No trailing run when the last change falls exactly at the line end. A zero-width row still
    // gets one white run of 0, so every line carries a code.
    if (x < width || width == 0)
        encodeRun(out, width - x, black);
}

void encodeEol(BitWriter& out)
{
    const TCodeRec& eol = reversedCodeTables().EolCode;
    out.put(eol.Value, eol.Length);
}

std::vector<std::uint8_t> encodePageData(const RasterPage& page, PageLayout layout)
{
    std::vector<std::uint8_t> data;
    if (layout == PageLayout::Plain) {
        BitWriter out;
        encodeEol(out);
        for (unsigned y = 0; y < page.height; ++y) {
            encodeRuns(out, page.row(y), page.width);
            encodeEol(out);
        }
        for (int i = 0; i < 5; ++i) // with the EOL of the last line: six in a row
            encodeEol(out);
        return out.take();
    }

    auto appendChunk = [&data](const std::vector<std::uint8_t>& bytes) {
        // Each chunk length is stored as 16 bits, low byte first.
        const auto n = static_cast<std::uint16_t>(bytes.size());
        data.push_back(static_cast<std::uint8_t>(n & 0xFF));
        data.push_back(static_cast<std::uint8_t>(n >> 8));
        data.insert(data.end(), bytes.begin(), bytes.end());
    };
    // Each line: an EOL after four fill bits (bytes 00 80), the runs, then
    // two zero bytes of fill.
    for (unsigned y = 0; y < page.height; ++y) {
        BitWriter out;
        out.putZeros(4);
        encodeEol(out);
        encodeRuns(out, page.row(y), page.width);
        out.padToByte();
        out.putZeros(16);
        appendChunk(out.take());
    }
    // End of page: one 16-bit EOL and seven 12-bit ones.
    BitWriter out;
    out.putZeros(4);
    for (int i = 0; i < 8; ++i)
        encodeEol(out);
    appendChunk(out.take());
    return data;
}

std::uint16_t pageFlagsFor(const RasterPage& page, PageLayout layout)
{
    std::uint16_t flags = 0;
    if (page.highResolution)
        flags |= pfHighResolution;
    // Only widths past 1728 pixels set pfWide. For example, 2048 > 216 * 8.
    if (page.width > kNormalLineBytes * 8)
        flags |= pfWide;
    if (layout == PageLayout::Chunked)
        flags |= pfChunked;
    return flags;
}

std::vector<std::uint8_t> buildApfFile(const std::vector<RasterPage>& pages,
                                       const ApfOptions& options)
{
    TFaxHeaderRec header{};
    header.Signature = DefAPFSig;
    header.DateTime = options.dateTime;
    // Station ids are cut to 20 characters. Length keeps the count used and the remaining slots
    // stay spaces.
    const std::size_t idLength = std::min<std::size_t>(options.stationId.size(), 20);
    header.StationId.Length = static_cast<std::uint8_t>(idLength);
    std::memset(header.StationId.Chars, ' ', sizeof header.StationId.Chars);
    std::memcpy(header.StationId.Chars, options.stationId.data(), idLength);
    header.PageCount = static_cast<std::uint16_t>(pages.size());
    // Pages follow the header directly, so the first page header sits at offset 64.
    header.FirstPageOffset = sizeof(TFaxHeaderRec);

    std::vector<std::uint8_t> file(sizeof header);
    // Copied byte for byte, which relies on the packed layout and the little-endian check in the
    // records header.
    std::memcpy(file.data(), &header, sizeof header);
    for (const RasterPage& page : pages) {
        const std::vector<std::uint8_t> data = encodePageData(page, options.layout);
        TPageHeaderRec ph{};
        ph.DataLength = static_cast<std::int32_t>(data.size());
        ph.PageFlags = pageFlagsFor(page, options.layout);
        const auto* p = reinterpret_cast<const std::uint8_t*>(&ph);
        file.insert(file.end(), p, p + sizeof ph);
        file.insert(file.end(), data.begin(), data.end());
    }
    return file;
}

int writeApfFile(const char* path, const std::vector<RasterPage>& pages, const ApfOptions& options)
{
    // PageCount is 16 bits, so more than 65535 pages are refused before any encoding work.
    if (pages.size() > 0xFFFF)
        return ecBadArgument;
    const std::vector<std::uint8_t> file = buildApfFile(pages, options);
    return -platform::writeWholeFile(path, file.data(), file.size());
}

std::uint32_t dosDateTime(int year, int month, int day, int hour, int minute, int second)
{
    // Year from 1980 goes in bits 9-15, month in 5-8 and day in 0-4. Time holds hour in 11-15,
    // minute in 5-10 and seconds halved in 0-4, so odd seconds round down.
    const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    const auto time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
    return (date << 16) | time;
}

} // namespace kfx
