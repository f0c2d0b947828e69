#include "export/png_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace kfx::exporting {

namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put32be(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    put32be(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32be(out, crc32(out.data() + start, out.size() - start));
}

} // namespace

std::vector<std::uint8_t> encodeGreyPng(const std::vector<std::uint8_t>& pixels, unsigned width,
                                        unsigned height)
{
    // Filter byte 0 before each row, then zlib with stored blocks.
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(width + 1) * height);
    for (unsigned y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + static_cast<std::ptrdiff_t>(y) * width,
                   pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * width);
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n & 0xFF));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n & 0xFF));
        z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    put32be(z, (b << 16) | a);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put32be(ihdr, width);
    put32be(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0}); // 8-bit grey, no interlace
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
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

} // namespace kfx::exporting
