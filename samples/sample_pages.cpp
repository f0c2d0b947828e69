// The pages of the sample fax: text lines, rules, boxes, filled and
// halftone areas, drawn with a small built-in font.
#include "samples/sample_pages.h"

#include <array>
#include <string>

namespace kfx::samples {

namespace {

using kfx::RasterPage;

// One character of the built-in font: seven rows of five cells each, where '#' marks an inked cell
// and any other character leaves the cell blank.
struct Glyph {
    char ch;
    // drawText reads these as rows[gy][gx], with gy 0 to 6 from the top and gx 0 to 4 from the
    // left, so every string must hold at least five characters.
    std::array<const char*, 7> rows;
};

// A 5 x 7 capital font, enough for the sample's text.
const Glyph kFont[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
    {'%', {"##  #", "##  #", "   # ", "  #  ", " #   ", "#  ##", "#  ##"}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
};

// Draws text in capitals; each font pixel becomes a scale x scale square.
void drawText(RasterPage& page, unsigned x, unsigned y, const std::string& text, unsigned scale)
{
    // Glyphs are 5 x 7 cells, but each character advances six cells, leaving one blank column
    // between letters. At scale 4 a glyph is 20 x 28 pixels and the next one starts 24 pixels on.
    // Characters with no glyph, such as the space, draw nothing but still advance.
    for (char c : text) {
        // The font has only capitals, so lower-case letters are folded to upper case before the
        // lookup.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        // This is a linear search of the whole table. The scan goes on past a match but draws
        // nothing more, since no character appears twice in kFont.
        for (const Glyph& g : kFont) {
            if (g.ch != c)
                continue;
            for (unsigned gy = 0; gy < 7; ++gy)
                for (unsigned gx = 0; gx < 5; ++gx)
                    if (g.rows[gy][gx] == '#')
                        page.fillRect(x + gx * scale, y + gy * scale, scale, scale);
        }
        x += 6 * scale;
    }
}

// Draws a hollow rectangle with outer size w x h as four bars of thickness t (top, bottom, left,
// right) that overlap at the corners. w and h must each be at least t, or the unsigned sums y + h
// - t and x + w - t wrap.
void frame(RasterPage& page, unsigned x, unsigned y, unsigned w, unsigned h, unsigned t)
{
    page.fillRect(x, y, w, t);
    page.fillRect(x, y + h - t, w, t);
    page.fillRect(x, y, t, h);
    page.fillRect(x + w - t, y, t, h);
}

// Body text of the first page design; drawPage1 draws it three times over at scale 4.
const char* const kBody[] = {
    "THIS IS A SAMPLE FAX MADE BY KESTRIXFAX.",
    "EVERY LINE OF IT WAS CODED WITH THE ONE-DIMENSIONAL",
    "MODIFIED HUFFMAN CODE, ONE CODED LINE PER CHUNK.",
    "OPEN IT, PAGE THROUGH IT, ZOOM FROM 25 TO 400 PERCENT,",
    "ROTATE IT, MARK A REGION AND COPY IT, OR CONVERT IT",
    "TO BMP, TIFF, PCX OR DCX.",
};

RasterPage drawPage1()
{
    RasterPage page(1728, 2200, true);
    drawText(page, 100, 80, "KESTRIXFAX SAMPLE FAX", 8);
    // Each rule is 1528 pixels wide from x 100, so it ends at 1628 and leaves a 100-pixel margin
    // on both sides of the 1728-pixel page.
    page.fillRect(100, 160, 1528, 6);
    drawText(page, 100, 200, "TO: THE READER          FROM: KESTRIXFAX", 4);
    drawText(page, 100, 250, "DATE: 2026-12-15        PAGES: 2", 4);
    page.fillRect(100, 300, 1528, 2);
    // Eighteen body lines at a 44-pixel pitch (28-pixel glyphs plus a 16-pixel gap) run from y 360
    // to 1152, clear of the areas that start at 1300.
    unsigned y = 360;
    for (int repeat = 0; repeat < 3; ++repeat)
        for (const char* line : kBody) {
            drawText(page, 100, y, line, 4);
            y += 44;
        }
    // A filled area, a framed box and a halftone strip.
    page.fillRect(100, 1300, 600, 300);
    // The frame spans x 800 to 1628, ending at the same right margin as the rules.
    frame(page, 800, 1300, 828, 300, 8);
    drawText(page, 860, 1420, "FRAMED BOX", 6);
    // A checkerboard of 4 x 4 pixel cells: a pixel is set when its cell column plus its cell row
    // is even. For example, (100, 1700) gives 25 + 425 = 450 and is set, while (104, 1700) is not.
    for (unsigned yy = 1700; yy < 1900; ++yy)
        for (unsigned xx = 100; xx < 1628; ++xx)
            if (((xx / 4) + (yy / 4)) % 2 == 0)
                page.setPixel(xx, yy);
    page.fillRect(100, 2000, 1528, 2);
    // This footer is replaced: samplePage blanks this spot and writes the real page numbers at the
    // same y, 2040.
    drawText(page, 100, 2040, "PAGE 1 OF 2", 4);
    return page;
}

RasterPage drawPage2()
{
    RasterPage page(1728, 2200, true);
    drawText(page, 100, 80, "TABLE OF RUNS", 8);
    page.fillRect(100, 160, 1528, 6);
    // A ruled table.
    const unsigned top = 240, rows = 12, rowH = 60, left = 100, width = 1528;
    // Thirteen horizontal rules bound twelve 60-pixel rows from y 240 to 960. The rule under the
    // header row (r == 1) is 4 pixels thick and the rest are 2.
    for (unsigned r = 0; r <= rows; ++r)
        page.fillRect(left, top + r * rowH, width, r == 1 ? 4 : 2);
    // Column lines sit at these offsets from x 100. The last one, at 1526 and 2 pixels wide,
    // closes the table at its 1528-pixel right edge.
    for (unsigned c : {0u, 300u, 900u, 1526u})
        page.fillRect(left + c, top, 2, rows * rowH);
    drawText(page, 120, top + 16, "RUN", 4);
    drawText(page, 420, top + 16, "WHITE CODE", 4);
    drawText(page, 1020, top + 16, "BLACK CODE", 4);
    const char* const codes[][3] = {
        {"0", "00110101", "0000110111"}, {"1", "000111", "010"},      {"2", "0111", "11"},
        {"3", "1000", "10"},             {"4", "1011", "011"},        {"5", "1100", "0011"},
        {"6", "1110", "0010"},           {"7", "1111", "00011"},      {"8", "10011", "000101"},
        {"9", "10100", "000100"},        {"10", "00111", "0000100"},
    };
    // Eleven data rows fill rows 1 to 11 beneath the header. Each cell's text sits 20 pixels right
    // of its column line and 16 pixels below its row's rule.
    for (unsigned r = 0; r < 11; ++r)
        for (unsigned c = 0; c < 3; ++c)
            drawText(page, (c == 0 ? 120 : c == 1 ? 420 : 1020), top + (r + 1) * rowH + 16,
                     codes[r][c], 4);
    // Vertical bars of growing width: runs of every length class.
    for (unsigned i = 0, x = 100; i < 12 && x < 1628; ++i) {
        // Widths double every second bar: 1, 1, 2, 2, 4, 4, up to 32. The gap also grows, so bars
        // start at 100, 161 and 230. All twelve together advance x by 1374, so the x < 1628 bound
        // never ends the loop early.
        const unsigned w = 1u << (i / 2);
        page.fillRect(x, 1100, w, 400);
        x += w + 60 + i * 8;
    }
    // A diagonal and a solid block reaching the right edge.
    for (unsigned t = 0; t < 500; ++t)
        page.fillRect(100 + t * 3, 1600 + t, 6, 1);
    // The block covers x 1200 to 1728, so it reaches the page's last column.
    page.fillRect(1200, 1600, 528, 400);
    drawText(page, 100, 2140, "PAGE 2 OF 2", 4);
    return page;
}

} // namespace

RasterPage samplePage(unsigned index, unsigned total)
{
    // Even indexes use the first design and odd ones the second, so pages alternate. For example,
    // index 2 of 5 is a first-design page footed PAGE 3 OF 5.
    RasterPage page = index % 2 == 0 ? drawPage1() : drawPage2();
    const std::string footer = "PAGE " + std::to_string(index + 1) + " OF " + std::to_string(total);
    // Replace the footer the drawing carries with the real page numbers.
    const unsigned y = index % 2 == 0 ? 2040 : 2140;
    // Blanks a 600 x 40 area before drawing over it. That is enough for the 28-pixel-high text and
    // up to 25 characters at 24 pixels each. The y matches where each design drew its placeholder.
    page.fillRect(100, y, 600, 40, false);
    drawText(page, 100, y, footer, 4);
    return page;
}

} // namespace kfx::samples
