#include "export/png_writer.h"
#include "engine/unpacker.h"
#include "platform/mono_bitmap.h"
#include "platform/rgb_surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <zlib.h>

namespace kfx::exporting {

namespace {

void put32be(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t n)
{
    put32be(out, static_cast<std::uint32_t>(n));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + n);
    const uLong crc = ::crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    put32be(out, static_cast<std::uint32_t>(crc));
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    chunk(out, type, data.data(), data.size());
}

// Filter bytes and rows (`raw`, rows of rowBytes after a 0 filter byte
// each) deflated into one IDAT chunk, at zlib's usual level: a fax page's
// rows repeat at a distance, which a search finds and runs alone do not
// (a quarter of the size). False without memory.
bool appendImageData(std::vector<std::uint8_t>& png, const std::vector<std::uint8_t>& raw)
{
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(raw.size())));
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int e = deflate(&z, Z_FINISH);
    const std::size_t n = z.total_out;
    deflateEnd(&z);
    if (e != Z_STREAM_END)
        return false;
    chunk(png, "IDAT", out.data(), n);
    return true;
}

std::vector<std::uint8_t> header(unsigned width, unsigned height, std::uint8_t bitDepth)
{
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put32be(ihdr, width);
    put32be(ihdr, height);
    ihdr.insert(ihdr.end(), {bitDepth, 0, 0, 0, 0}); // grey, no interlace
    chunk(png, "IHDR", ihdr);
    return png;
}

} // namespace

std::vector<std::uint8_t> encodeGreyPng(const std::vector<std::uint8_t>& pixels, unsigned width,
                                        unsigned height)
{
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(width + 1) * height);
    for (unsigned y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + static_cast<std::ptrdiff_t>(y) * width,
                   pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * width);
    }
    std::vector<std::uint8_t> png = header(width, height, 8);
    if (!appendImageData(png, raw))
        return {};
    chunk(png, "IEND", {});
    return png;
}

std::vector<std::uint8_t> encodeBilevelPng(const std::uint8_t* rows, unsigned width, unsigned height,
                                           unsigned stride, double xDpi, double yDpi)
{
    // PNG's 1-bit grey is 0 black: the rows go in inverted, bits past the
    // width white.
    const unsigned rowBytes = (width + 7) / 8;
    const std::uint8_t tail = width % 8 == 0 ? 0 : static_cast<std::uint8_t>(0xFFu >> (width % 8));
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(rowBytes + 1) * height);
    std::uint8_t* out = raw.data();
    for (unsigned y = 0; y < height; ++y) {
        *out++ = 0;
        const std::uint8_t* in = rows + std::size_t{y} * stride;
        for (unsigned i = 0; i < rowBytes; ++i)
            out[i] = static_cast<std::uint8_t>(~in[i]);
        out[rowBytes - 1] |= tail;
        out += rowBytes;
    }
    std::vector<std::uint8_t> png = header(width, height, 1);
    // Pixels per metre, as pHYs records a resolution.
    std::vector<std::uint8_t> phys;
    put32be(phys, static_cast<std::uint32_t>(std::lround(xDpi / 0.0254)));
    put32be(phys, static_cast<std::uint32_t>(std::lround(yDpi / 0.0254)));
    phys.push_back(1);
    chunk(png, "pHYs", phys);
    if (!appendImageData(png, raw))
        return {};
    chunk(png, "IEND", {});
    return png;
}

std::vector<std::uint8_t> thumbnailPixels(const std::vector<std::uint8_t>& rows, unsigned rowBytes,
                                          unsigned lines, bool fine, unsigned size, unsigned& width,
                                          unsigned& height)
{
    const unsigned pageWidth = rowBytes * 8;
    // The page's shape in inches decides the thumbnail's.
    const double inchesWide = pageWidth / 204.0;
    const double inchesHigh = std::max(1u, lines) / (fine ? 196.0 : 98.0);
    const double scale = size / std::max(inchesWide, inchesHigh);
    width = std::max(1u, static_cast<unsigned>(std::lround(inchesWide * scale)));
    height = std::max(1u, static_cast<unsigned>(std::lround(inchesHigh * scale)));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height, 255);
    if (lines == 0 || rowBytes == 0)
        return out;
    // Each thumbnail pixel is the share of white in the block it covers.
    for (unsigned ty = 0; ty < height; ++ty) {
        const unsigned y0 = static_cast<unsigned>(std::uint64_t{ty} * lines / height);
        const unsigned y1 = std::max(y0 + 1, static_cast<unsigned>(std::uint64_t{ty + 1} * lines / height));
        for (unsigned tx = 0; tx < width; ++tx) {
            const unsigned x0 = static_cast<unsigned>(std::uint64_t{tx} * pageWidth / width);
            const unsigned x1 = std::max(x0 + 1, static_cast<unsigned>(std::uint64_t{tx + 1} * pageWidth / width));
            unsigned black = 0;
            for (unsigned y = y0; y < y1 && y < lines; ++y) {
                const std::uint8_t* row = rows.data() + static_cast<std::size_t>(y) * rowBytes;
                for (unsigned x = x0; x < x1; ++x)
                    black += (row[x >> 3] >> (7 - (x & 7))) & 1;
            }
            const unsigned area = (y1 - y0) * (x1 - x0);
            out[static_cast<std::size_t>(ty) * width + tx] = static_cast<std::uint8_t>(255 - 255 * black / area);
        }
    }
    return out;
}

// ---- thumbnails from lines as they come ----------------------------------------------

namespace {

constexpr std::uint8_t kAllWhite = 255;

// Bands to a thumbnail row at least, once the page is complete: the budget
// holds twice as many bands as the thumbnail can have rows, and a band
// starts at this fraction of the shortest row the page's width allows.
// Rows of whole bands are exact; a band a row boundary cuts is shared out
// by its lines, so the more bands a row has, the nearer the picture is to
// the one of the whole page.
constexpr unsigned kBandsPerRow = 4;
// The most bands held (32 MiB), which only the largest thumbnails reach:
// still two bands or more to a row.
constexpr unsigned kMostBands = 16384;

// The eight pixels of a byte, a byte each, pixel 0 (bit 0x80) lowest: a
// line's black pixels are counted eight columns to one addition.
constexpr std::array<std::uint64_t, 256> kSpread = [] {
    std::array<std::uint64_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 8; ++k)
            if (b & (0x80u >> k))
                t[b] |= std::uint64_t{1} << (8 * k);
    return t;
}();

// Lines counted in the byte-wide lanes before they are spilled.
constexpr unsigned kLaneLines = 255;

} // namespace

ThumbnailScaler::ThumbnailScaler(unsigned size, unsigned pageWidth, bool fine)
    : size_(std::max(1u, size)),
      pageWidth_(std::clamp(pageWidth, 1u, kColumns)),
      fine_(fine),
      budget_(static_cast<unsigned>(std::min<std::uint64_t>(std::uint64_t{2 * kBandsPerRow} * size_, kMostBands))),
      lanes_(kColumns / 8, 0),
      blackWords_(kColumns / 64, 0),
      blackCount_(kColumns, 0)
{
    // The thumbnail is at most size_ pixels across the page, so none of its
    // rows is less than this many lines high.
    const double shortestRow = pageWidth_ / 204.0 * (fine ? 196.0 : 98.0) / size_;
    bandHeight_ = std::max(1u, static_cast<unsigned>(shortestRow / kBandsPerRow));
}

void ThumbnailScaler::addLine(const std::uint8_t* data, unsigned len)
{
    len = std::min(len, kColumns / 8);
    widestBytes_ = std::max(widestBytes_, len);
    laneBytes_ = std::max(laneBytes_, len);
    unsigned i = 0;
    for (; i + 8 <= len; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        if (word == 0)
            continue; // most of a page is white
        if (word == ~std::uint64_t{0}) {
            ++blackWords_[i / 8]; // and solid black is counted once for 64 columns
            continue;
        }
        for (unsigned k = i; k < i + 8; ++k)
            lanes_[k] += kSpread[data[k]];
    }
    for (; i < len; ++i)
        lanes_[i] += kSpread[data[i]];
    ++lines_;
    if (++inLanes_ == kLaneLines)
        spill();
    if (++inBand_ == bandHeight_) {
        closeBand(bandHeight_);
        if (bands() >= budget_)
            mergeBands();
    }
}

void ThumbnailScaler::spill()
{
    for (unsigned i = 0; i < laneBytes_; ++i) {
        const std::uint64_t v = lanes_[i];
        if (v == 0)
            continue;
        lanes_[i] = 0;
        for (unsigned k = 0; k < 8; ++k)
            blackCount_[8 * i + k] += static_cast<std::uint32_t>((v >> (8 * k)) & 0xFF);
    }
    inLanes_ = 0;
}

void ThumbnailScaler::closeBand(unsigned lines)
{
    spill();
    for (unsigned w = 0; w < laneBytes_ / 8; ++w)
        if (const std::uint32_t n = blackWords_[w]) {
            for (unsigned x = 64 * w; x < 64 * (w + 1); ++x)
                blackCount_[x] += n;
            blackWords_[w] = 0;
        }
    const std::size_t at = bands_.size();
    bands_.resize(at + kColumns, kAllWhite);
    const double perLine = static_cast<double>(kAllWhite) / lines;
    for (unsigned x = 0; x < laneBytes_ * 8; ++x)
        if (const std::uint32_t black = blackCount_[x]) {
            bands_[at + x] = static_cast<std::uint8_t>(kAllWhite - static_cast<unsigned>(black * perLine + 0.5));
            blackCount_[x] = 0;
        }
    inBand_ = 0;
    laneBytes_ = 0; // a white band after this one costs nothing to close
}

void ThumbnailScaler::mergeBands()
{
    // Band 2k and 2k + 1 become band k, in place: band k's slot lies at or
    // before the two it is made from.
    const unsigned pairs = bands() / 2;
    for (unsigned k = 0; k < pairs; ++k) {
        const std::uint8_t* upper = bands_.data() + std::size_t{2 * k} * kColumns;
        const std::uint8_t* lower = upper + kColumns;
        std::uint8_t* merged = bands_.data() + std::size_t{k} * kColumns;
        // Halves round up and down in turn, so that merging again and
        // again leans neither way.
        for (unsigned x = 0; x < kColumns; ++x)
            merged[x] = static_cast<std::uint8_t>((upper[x] + lower[x] + (x & 1)) / 2);
    }
    bands_.resize(std::size_t{pairs} * kColumns);
    bandHeight_ *= 2;
}

GreyImage ThumbnailScaler::finish()
{
    if (inBand_ > 0)
        closeBand(inBand_); // the page's last band, of its own height
    GreyImage image;
    // The shape and the blocks are thumbnailPixels' own, for a page as
    // wide as its header says or its widest line.
    const unsigned pageWidth = std::max(pageWidth_, widestBytes_ * 8);
    const unsigned lines = lines_;
    const double inchesWide = pageWidth / 204.0;
    const double inchesHigh = std::max(1u, lines) / (fine_ ? 196.0 : 98.0);
    const double scale = size_ / std::max(inchesWide, inchesHigh);
    image.width = std::max(1u, static_cast<unsigned>(std::lround(inchesWide * scale)));
    image.height = std::max(1u, static_cast<unsigned>(std::lround(inchesHigh * scale)));
    const unsigned width = image.width, height = image.height;
    image.pixels.assign(std::size_t{width} * height, 255);
    if (lines == 0)
        return image;
    std::vector<unsigned> x0(width), x1(width);
    for (unsigned tx = 0; tx < width; ++tx) {
        x0[tx] = static_cast<unsigned>(std::uint64_t{tx} * pageWidth / width);
        x1[tx] = std::max(x0[tx] + 1, static_cast<unsigned>(std::uint64_t{tx + 1} * pageWidth / width));
    }
    const std::uint64_t band = bandHeight_;
    std::vector<double> black(width); // in pixels
    for (unsigned ty = 0; ty < height; ++ty) {
        const unsigned y0 = static_cast<unsigned>(std::uint64_t{ty} * lines / height);
        const unsigned y1 = std::max(y0 + 1, static_cast<unsigned>(std::uint64_t{ty + 1} * lines / height));
        std::fill(black.begin(), black.end(), 0.0);
        // Each band counts for the lines of it the row covers.
        for (std::uint64_t b = y0 / band; b * band < y1 && b < bands(); ++b) {
            const std::uint64_t overlap = std::min<std::uint64_t>(y1, (b + 1) * band) -
                                          std::max<std::uint64_t>(y0, b * band);
            const std::uint8_t* shares = bands_.data() + b * kColumns;
            for (unsigned tx = 0; tx < width; ++tx) {
                std::uint64_t units = 0;
                for (unsigned x = x0[tx]; x < x1[tx]; ++x)
                    units += kAllWhite - shares[x];
                black[tx] += static_cast<double>(overlap * units);
            }
        }
        for (unsigned tx = 0; tx < width; ++tx) {
            const double area = static_cast<double>(y1 - y0) * (x1[tx] - x0[tx]);
            const auto dark = static_cast<unsigned>(255.0 * black[tx] / (kAllWhite * area));
            image.pixels[std::size_t{ty} * width + tx] = static_cast<std::uint8_t>(255 - std::min(255u, dark));
        }
    }
    return image;
}

namespace {

// Page 1's lines as they are decoded, each in a row of the widest fax line
// (1 = black), for the viewer's reduction to shade. A page longer than any
// paper (kWholePageLines) would take more memory than a thumbnail may: its
// lines go on through ThumbnailScaler, the ones held so far first.
constexpr unsigned kRowBytes = ThumbnailScaler::kColumns / 8;
constexpr unsigned kWholePageLines = 1u << 16; // 16 MiB of rows

struct PageLines {
    unsigned size = 0;
    unsigned pageWidth = 0;
    bool fine = false;
    unsigned lines = 0;
    unsigned widestBytes = 0;
    std::vector<std::uint8_t> rows;
    std::unique_ptr<ThumbnailScaler> scaler; // set once the page is too long to hold

    void add(const std::uint8_t* data, unsigned len)
    {
        len = std::min(len, kRowBytes);
        if (!scaler && lines == kWholePageLines) {
            scaler = std::make_unique<ThumbnailScaler>(size, pageWidth, fine);
            for (unsigned y = 0; y < lines; ++y)
                scaler->addLine(rows.data() + std::size_t{y} * kRowBytes, widestBytes);
            std::vector<std::uint8_t>().swap(rows);
        }
        if (scaler) {
            scaler->addLine(data, len);
            return;
        }
        widestBytes = std::max(widestBytes, len);
        rows.resize(rows.size() + kRowBytes, 0);
        std::memcpy(rows.data() + std::size_t{lines} * kRowBytes, data, len);
        ++lines;
    }
};

std::int32_t gatherLine(TUnpackFax& r, std::uint16_t flags, const std::uint8_t* data, unsigned len, unsigned)
{
    if (flags != 0)
        return 0;
    try {
        static_cast<PageLines*>(r.UserData)->add(data, len);
    } catch (const std::bad_alloc&) {
        return ecOutOfMemory; // the engine's callers see codes, not exceptions
    }
    return 0;
}

// The page held whole, shaded as the viewer shades a reduced page: each
// pixel the share of white of the block it covers, its edges weighed by the
// part they cover (drawMonoShaded). Drawn a band of rows at a time into a
// small surface: a pixel depends on its place under the maps alone.
GreyImage shadePage(const PageLines& page)
{
    GreyImage image;
    // The shape is thumbnailPixels' own, for a page as wide as its header
    // says or its widest line.
    const unsigned pageWidth = std::max(page.pageWidth, page.widestBytes * 8);
    const double inchesWide = pageWidth / 204.0;
    const double inchesHigh = std::max(1u, page.lines) / (page.fine ? 196.0 : 98.0);
    const double scale = page.size / std::max(inchesWide, inchesHigh);
    image.width = std::max(1u, static_cast<unsigned>(std::lround(inchesWide * scale)));
    image.height = std::max(1u, static_cast<unsigned>(std::lround(inchesHigh * scale)));
    image.pixels.assign(std::size_t{image.width} * image.height, 255);
    if (page.lines == 0)
        return image;
    const auto bitmap =
        kfx::platform::MonoBitmap::create(ThumbnailScaler::kColumns, page.lines, page.rows.data(), kRowBytes);
    if (!bitmap)
        throw std::bad_alloc();
    constexpr int kBand = 64;
    const int width = static_cast<int>(image.width);
    std::vector<kfx::platform::Rgb> band(static_cast<std::size_t>(width) * kBand);
    const kfx::platform::ScaleMap across{image.width, pageWidth};
    const kfx::platform::ScaleMap down{image.height, page.lines};
    for (unsigned top = 0; top < image.height; top += kBand) {
        const int rows = static_cast<int>(std::min<unsigned>(kBand, image.height - top));
        kfx::platform::RgbSurface surface{band.data(), width, rows, width};
        // 1 bits are black here: white is the 0 bits' colour.
        kfx::platform::drawMonoShaded(surface, {0, 0, width, rows}, *bitmap, 0, top, across, down,
                                      kfx::platform::kWhite, kfx::platform::kBlack);
        std::uint8_t* out = image.pixels.data() + std::size_t{top} * image.width;
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(rows); ++i)
            out[i] = static_cast<std::uint8_t>(band[i] & 0xFF);
    }
    return image;
}

} // namespace

int thumbnailOfFirstPage(const char* fileName, unsigned size, GreyImage& image)
{
    if (size == 0)
        return ecBadArgument;
    TFaxHeaderRec header{};
    if (const int e = upGetFaxHeader(nullptr, fileName, header))
        return e;
    if (header.PageCount == 0)
        return ecNoPages;
    TPageHeaderRec page{};
    if (const int e = upGetPageHeader(nullptr, fileName, 1, page))
        return e;
    try {
        PageLines lines;
        lines.size = size;
        lines.pageWidth = (page.PageFlags & pfWide) ? kWideLineBytes * 8 : kNormalLineBytes * 8;
        lines.fine = (page.PageFlags & pfHighResolution) != 0;
        // A fine A4 page, to begin with.
        lines.rows.reserve(std::size_t{kRowBytes} * 2400);
        std::unique_ptr<TUnpackFax> r;
        if (const int e = upInitFaxUnpacker(r, &lines, gatherLine))
            return e;
        // Lines as stored: the thumbnail keeps the page's shape itself.
        upOptionsOff(*r, ufYield | ufDoubleHeight | ufHalfWidth);
        if (const int e = upUnpackPage(*r, fileName, 1))
            return e;
        image = lines.scaler ? lines.scaler->finish() : shadePage(lines);
    } catch (const std::bad_alloc&) {
        return ecOutOfMemory;
    }
    return 0;
}

} // namespace kfx::exporting
