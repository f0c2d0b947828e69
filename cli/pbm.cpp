/*
 * Reads PBM images, plain (P1) and raw (P4), into RasterPage pages. Reader walks the data with a
 * single position, skipping whitespace and '#' comments between header tokens. parsePbm loops over
 * concatenated images until only whitespace and comments remain. Each header is checked, and the
 * image's size is compared with the bytes left before a page is allocated. Padding bits in the
 * last byte of each row are then cleared. padToWidth copies rows into a wider page of the same
 * height.
 */
#include "cli/pbm.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kfx::cli {

namespace {

class Reader {
public:
    // The Reader holds a reference, so the data must outlive it.
    explicit Reader(const std::string& data) : d_(data) {}

    bool atEnd()
    {
        skipSpace();
        return pos_ >= d_.size();
    }

    void skipSpace()
    {
        while (pos_ < d_.size()) {
            // A comment runs to the end of its line; the newline itself is then skipped as
            // whitespace.
            if (d_[pos_] == '#') {
                while (pos_ < d_.size() && d_[pos_] != '\n')
                    ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(d_[pos_]))) {
                ++pos_;
            } else {
                break;
            }
        }
    }

    bool number(unsigned& out)
    {
        skipSpace();
        std::uint64_t v = 0;
        const std::size_t start = pos_;
        while (pos_ < d_.size() && std::isdigit(static_cast<unsigned char>(d_[pos_]))) {
            v = v * 10 + static_cast<unsigned>(d_[pos_++] - '0');
            // The value is checked after each digit in 64 bits, so anything above the unsigned
            // maximum is refused before it can wrap.
            if (v > std::numeric_limits<unsigned>::max())
                return false;
        }
        out = static_cast<unsigned>(v);
        return pos_ > start;
    }

    bool magic(char& kind)
    {
        skipSpace();
        if (pos_ + 2 > d_.size() || d_[pos_] != 'P' || (d_[pos_ + 1] != '1' && d_[pos_ + 1] != '4'))
            return false;
        kind = d_[pos_ + 1];
        pos_ += 2;
        return true;
    }

    // Exactly one whitespace character ends the header of a raw image.
    bool oneSpace()
    {
        // Used only for raw images, where pixel bytes start right after this one character.
        // Skipping more would swallow pixel bytes that happen to look like whitespace.
        if (pos_ >= d_.size() || !std::isspace(static_cast<unsigned char>(d_[pos_])))
            return false;
        ++pos_;
        return true;
    }

    std::size_t remaining() const { return d_.size() - pos_; }

    bool bytes(std::uint8_t* out, std::size_t n)
    {
        if (d_.size() - pos_ < n)
            return false;
        std::memcpy(out, d_.data() + pos_, n);
        pos_ += n;
        return true;
    }

    bool plainBit(bool& bit)
    {
        skipSpace();
        if (pos_ >= d_.size() || (d_[pos_] != '0' && d_[pos_] != '1'))
            return false;
        bit = d_[pos_++] == '1';
        return true;
    }

private:
    const std::string& d_;
    std::size_t pos_ = 0;
};

// Pages larger than this are no fax pages.
constexpr unsigned kMaxSide = 1u << 16;

} // namespace

bool parsePbm(const std::string& data, std::vector<RasterPage>& images, std::string& error)
{
    Reader in(data);
    if (in.atEnd()) {
        error = "no image in the file";
        return false;
    }
    while (!in.atEnd()) {
        char kind = 0;
        unsigned width = 0, height = 0;
        if (!in.magic(kind)) {
            error = "not a PBM image (P1 or P4)";
            return false;
        }
        if (!in.number(width) || !in.number(height) || width == 0 || height == 0) {
            error = "bad image size";
            return false;
        }
        // kMaxSide is 65536, and a side of exactly that size is still accepted.
        if (width > kMaxSide || height > kMaxSide) {
            error = "image of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels is too large";
            return false;
        }
        if (kind == '1') {
            in.skipSpace();
        } else if (!in.oneSpace()) {
            error = "image data ends early";
            return false;
        }
        // A header is cheap to write: before the page is allocated, the
        // pixels must fit in what the file holds (a row of whole bytes each
        // when raw, a digit a pixel at least when plain).
        const std::uint64_t pixelBytes = kind == '4' ? std::uint64_t{height} * ((width + 7) / 8)
                                                     : std::uint64_t{width} * height;
        // A raw 1728 x 2000 image needs 2000 * 216 = 432000 bytes left. A plain image needs at
        // least one byte per pixel, its digit.
        if (in.remaining() < pixelBytes) {
            error = "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels but the file holds only " + std::to_string(in.remaining()) + " bytes of pixels";
            return false;
        }
        RasterPage page(width, height);
        if (kind == '4') {
            in.bytes(page.bits.data(), page.bits.size());
        } else {
            for (unsigned y = 0; y < height; ++y)
                for (unsigned x = 0; x < width; ++x) {
                    bool bit = false;
                    if (!in.plainBit(bit)) {
                        error = "image data ends early";
                        return false;
                    }
                    page.setPixel(x, y, bit);
                }
        }
        // Bits past the width in the last byte of a row carry nothing.
        if (width % 8 != 0)
            for (unsigned y = 0; y < height; ++y)
                page.row(y)[page.rowBytes() - 1] &= static_cast<std::uint8_t>(0xFF << (8 - width % 8));
        images.push_back(std::move(page));
    }
    return true;
}

RasterPage padToWidth(const RasterPage& image, unsigned width)
{
    RasterPage out(width, image.height, image.highResolution);
    // Only the image's own row bytes are copied; the rest of each wider row stays as the new page
    // was made.
    for (unsigned y = 0; y < image.height; ++y)
        std::memcpy(out.row(y), image.row(y), image.rowBytes());
    return out;
}

} // namespace kfx::cli
