// Draws the application's icon as a 256 x 256 grey PNG: the shapes of
// kestrixfax.svg, filled pixel by pixel.
//   kfx-make-icon OUT.png
#include "export/png_writer.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Side of the square icon in pixels; the canvas holds one grey byte per pixel, row by row, so it
// takes 65,536 bytes.
constexpr unsigned kSize = 256;

struct Canvas {
    std::vector<std::uint8_t> px = std::vector<std::uint8_t>(kSize * kSize, 255);
    // Fills a w by h block with grey level v. Pixels outside the canvas are skipped, so a block
    // may overhang any edge.
    void rect(int x, int y, int w, int h, std::uint8_t v)
    {
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx)
                if (xx >= 0 && yy >= 0 && xx < int(kSize) && yy < int(kSize))
                    px[static_cast<std::size_t>(yy) * kSize + static_cast<std::size_t>(xx)] = v;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: kfx-make-icon OUT.png\n");
        return 1;
    }
    Canvas c;
    // Grey levels for the icon's parts; lower means darker, and 255, the canvas's start value, is
    // white.
    const std::uint8_t ink = 0x20, grey = 0x40, fold = 0xD8;
    // The page outline, the corner cut off along the diagonal.
    for (int y = 12; y < 244; ++y)
        for (int x = 44; x < 212; ++x) {
            // Same as x - y <= 156: at y = 12 the page reaches x = 168, and from y = 56 down it
            // reaches the right edge. Pixels past the line stay white.
            const bool inPage = x - 168 <= y - 16 + 4; // below the fold's diagonal
            if (!inPage)
                continue;
            // Besides the 8-pixel border, pixels with 148 < x - y <= 156 form an 8-pixel ink band
            // along the cut corner.
            const bool edge = x < 52 || x >= 204 || y < 20 || y >= 236 || (x - 168) > (y - 16) - 4;
            c.px[static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)] = edge ? ink : 255;
        }
    // Runs after the page loop and overwrites the corner it drew: an ink rim on the fold's left
    // and bottom, and the fold's face in the light shade.
    for (int y = 12; y < 60; ++y) // the folded corner
        for (int x = 164; x < 212; ++x)
            if (x - 168 <= y - 16 + 4 && (x < 172 || y >= 52))
                c.px[static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)] = ink;
            else if (x - 168 <= y - 16 && x >= 172 && y < 52)
                c.px[static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)] = fold;
    // Then the page's content: a dark heading, four grey lines, a solid dark block and, beside it,
    // an outlined box drawn as four 6-pixel strokes.
    c.rect(72, 72, 88, 12, ink);
    c.rect(72, 100, 112, 8, grey);
    c.rect(72, 120, 104, 8, grey);
    c.rect(72, 140, 112, 8, grey);
    c.rect(72, 160, 80, 8, grey);
    c.rect(72, 188, 48, 32, ink);
    c.rect(132, 188, 52, 6, ink);
    c.rect(132, 214, 52, 6, ink);
    c.rect(132, 188, 6, 32, ink);
    c.rect(178, 188, 6, 32, ink);
    // The whole canvas is handed over as one 256 x 256 grey image.
    const auto png = kfx::exporting::encodeGreyPng(c.px, kSize, kSize);
    std::ofstream(argv[1], std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                   static_cast<std::streamsize>(png.size()));
    return 0;
}
