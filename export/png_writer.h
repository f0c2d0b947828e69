// A small PNG writer over zlib: 8-bit grey pictures (thumbnails) and 1-bit
// pages with their resolution.
#pragma once

#include <cstdint>
#include <vector>

namespace kfx::exporting {

// The PNG file of a `width` x `height` grey image (one byte a pixel, rows
// top first).
std::vector<std::uint8_t> encodeGreyPng(const std::vector<std::uint8_t>& pixels, unsigned width,
                                        unsigned height);

// The PNG file of a bilevel page: `height` rows of `stride` bytes, `width`
// pixels, MSB first, a 1 bit black; 1-bit grey, with `xDpi` x `yDpi` pixels
// per inch in its pHYs chunk. Empty without memory.
std::vector<std::uint8_t> encodeBilevelPng(const std::uint8_t* rows, unsigned width, unsigned height,
                                           unsigned stride, double xDpi, double yDpi);

// A fax page turned into a thumbnail of at most `size` x `size` grey pixels
// with the page's shape: `lines` rows of `rowBytes` bytes (1 = black) at
// 204 dots per inch across and 196 (fine) or 98 (normal) lines per inch.
// Each pixel is the share of white in the block of the page it covers. The
// whole page is at hand here; ThumbnailScaler makes this picture, or one
// very near it, from lines as they are decoded.
std::vector<std::uint8_t> thumbnailPixels(const std::vector<std::uint8_t>& rows, unsigned rowBytes,
                                          unsigned lines, bool fine, unsigned size, unsigned& width,
                                          unsigned& height);

// A grey picture, one byte a pixel (0 black, 255 white), rows top first.
struct GreyImage {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> pixels;
};

// Shrinks a page to its thumbnail line by line, as it is decoded, in
// bounded memory whatever the page's length: the share of white of each
// pixel column over bands of lines, at most rowBudget() bands (8 x size, at
// most 16384) of 2048 bytes. A band starts a quarter of the shortest
// thumbnail row high (the page's width and resolution tell it), and bands
// merge in pairs, the band height doubling, whenever the budget is full,
// since the page's length is known only at its end. finish() then makes
// thumbnailPixels' picture from the bands: the same size and blocks, and
// the same pixels where rows are made of whole bands (bands of one line);
// a band that a row boundary cuts counts in each row for its share of
// lines, as if its lines were alike, which may move a pixel by a few grey
// levels on a sharp edge.
class ThumbnailScaler {
public:
    // `pageWidth` in pixels as the page header says (1728 or 2048); a wider
    // line widens the page, as it widens a decoded page.
    ThumbnailScaler(unsigned size, unsigned pageWidth, bool fine);

    // One line as decoded, `len` bytes (at most 256 count), 1 = black.
    void addLine(const std::uint8_t* data, unsigned len);
    GreyImage finish();

    unsigned lines() const { return lines_; }
    // The bands held now, their height in lines, and the most that are held.
    unsigned bands() const { return static_cast<unsigned>(bands_.size() / kColumns); }
    unsigned bandHeight() const { return bandHeight_; }
    unsigned rowBudget() const { return budget_; }

    static constexpr unsigned kColumns = 2048; // the widest fax line

private:
    void spill();
    void closeBand(unsigned lines);
    void mergeBands();

    unsigned size_;
    unsigned pageWidth_;
    bool fine_;
    unsigned budget_;
    unsigned bandHeight_;
    unsigned lines_ = 0;
    unsigned widestBytes_ = 0;
    unsigned inBand_ = 0;    // lines of the band being gathered
    unsigned inLanes_ = 0;   // lines counted in lanes_ since it was spilled
    unsigned laneBytes_ = 0; // bytes of lanes_ used by the band being gathered
    // Black pixels of the band being gathered: eight columns to a word, a
    // byte each, spilled into blackCount_ before a byte can overflow; and
    // the lines each 64 columns were all black.
    std::vector<std::uint64_t> lanes_;
    std::vector<std::uint32_t> blackWords_;
    std::vector<std::uint32_t> blackCount_;
    // The complete bands, kColumns shares of white each (255 all white);
    // finish() adds the page's last band, which may be shorter.
    std::vector<std::uint8_t> bands_;
};

// Page 1 of a fax as a thumbnail of thumbnailPixels' size and blocks,
// shaded by the viewer's reduction (drawMonoShaded: the share of white of
// each block, the pixels at its edges weighed by the part they cover). A
// page longer than any paper is shrunk as it is decoded instead
// (ThumbnailScaler), in bounded memory. ecNoPages for a fax without pages.
// 0 or an error code.
int thumbnailOfFirstPage(const char* fileName, unsigned size, GreyImage& image);

} // namespace kfx::exporting
