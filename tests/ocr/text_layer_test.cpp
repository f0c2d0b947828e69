// Pages recognised upright after a turn, and their words laid back over the
// page as stored.
#include "ocr/text_layer.h"

#include <gtest/gtest.h>

namespace kfx::ocr {
namespace {

PagePicture blankPicture(unsigned w, unsigned h)
{
    PagePicture p;
    p.width = w;
    p.height = h;
    p.rows.assign(std::size_t{(w + 7) / 8} * h, 0);
    return p;
}

void paint(PagePicture& p, unsigned x0, unsigned y0, unsigned x1, unsigned y1)
{
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x)
            p.rows[std::size_t{y} * ((p.width + 7) / 8) + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

// The box of the black pixels, as the recogniser would give a word's.
Word inkBox(const PagePicture& p)
{
    Word w{static_cast<int>(p.width), static_cast<int>(p.height), 0, 0, -1, 90, true, true, true, "ink"};
    for (unsigned y = 0; y < p.height; ++y)
        for (unsigned x = 0; x < p.width; ++x)
            if ((p.rows[std::size_t{y} * ((p.width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1) {
                w.left = std::min(w.left, static_cast<int>(x));
                w.top = std::min(w.top, static_cast<int>(y));
                w.right = std::max(w.right, static_cast<int>(x) + 1);
                w.bottom = std::max(w.bottom, static_cast<int>(y) + 1);
            }
    return w;
}

TEST(TextLayer, TurnsThatShowPagesUpright)
{
    EXPECT_EQ(uprightTurn(-1), 0);
    EXPECT_EQ(uprightTurn(0), 0);
    EXPECT_EQ(uprightTurn(90), 270);
    EXPECT_EQ(uprightTurn(180), 180);
    EXPECT_EQ(uprightTurn(270), 90);
}

TEST(TextLayer, FourQuarterTurnsGiveThePictureBack)
{
    PagePicture p = blankPicture(21, 13); // rows not whole bytes
    paint(p, 2, 1, 9, 4);
    paint(p, 15, 10, 21, 13);
    PagePicture q = p;
    for (int i = 0; i < 4; ++i)
        q = turned(q, 90);
    EXPECT_EQ(q.rows, p.rows);
    const PagePicture once = turned(p, 90);
    EXPECT_EQ(once.width, 13u);
    EXPECT_EQ(once.height, 21u);
    // Clockwise: the top left corner goes to the top right.
    PagePicture corner = blankPicture(21, 13);
    paint(corner, 0, 0, 1, 1);
    const Word w = inkBox(turned(corner, 90));
    EXPECT_EQ(w.left, 12);
    EXPECT_EQ(w.top, 0);
}

// A word recognised on the turned picture lies, in the PDF, over the ink
// of the page as stored, whichever the turn.
TEST(TextLayer, WordsLieOverTheirInkOnTheStoredPage)
{
    const unsigned w = 204, h = 392; // an inch by two
    const unsigned x0 = 20, y0 = 50, x1 = 120, y1 = 80;
    PagePicture stored = blankPicture(w, h);
    paint(stored, x0, y0, x1, y1);
    // The ink in points, from the page's foot.
    const double pageHeight = h * 72.0 / 196.0;
    const double left = x0 * 72.0 / 204, right = x1 * 72.0 / 204;
    const double top = pageHeight - y0 * 72.0 / 196, bottom = pageHeight - y1 * 72.0 / 196;
    for (const int turn : {0, 90, 180, 270}) {
        PageText page;
        page.words = {inkBox(turned(stored, turn))};
        const std::vector<exporting::TextLayerWord> layer = textLayerOf(page, turn, w, h);
        ASSERT_EQ(layer.size(), 1u);
        const exporting::TextLayerWord& t = layer[0];
        EXPECT_EQ(t.angle, turn);
        // The word's box on the stored page: its baseline runs `width`
        // along its angle, its height across.
        double bx0 = t.left, bx1 = t.left, by0 = t.bottom, by1 = t.bottom;
        switch (turn) {
        case 0: bx1 += t.width; by1 += t.height; break;
        case 90: bx0 -= t.height; by1 += t.width; break;
        case 180: bx0 -= t.width; by0 -= t.height; break;
        default: bx1 += t.height; by0 -= t.width; break;
        }
        EXPECT_NEAR(bx0, left, 0.5) << "turn " << turn;
        EXPECT_NEAR(bx1, right, 0.5) << "turn " << turn;
        EXPECT_NEAR(by0, bottom, 0.5) << "turn " << turn;
        EXPECT_NEAR(by1, top, 0.5) << "turn " << turn;
    }
}

// Words of one line stand on its baseline, whatever hangs below some; a
// baseline outside the box is not trusted.
TEST(TextLayer, WordsStandOnTheirLinesBaseline)
{
    const unsigned h = 392;
    const double pageHeight = h * 72.0 / 196.0;
    PageText page;
    page.words = {{20, 50, 120, 80, 72, 90, true, true, true, "jumpy"},
                  {130, 50, 200, 72, 72, 90, false, false, false, "word"},
                  {210, 50, 260, 72, 90, 90, false, false, false, "odd"}};
    const std::vector<exporting::TextLayerWord> layer = textLayerOf(page, 0, 204, h);
    ASSERT_EQ(layer.size(), 3u);
    for (const exporting::TextLayerWord& t : layer) {
        EXPECT_NEAR(t.bottom, pageHeight - 72 * 72.0 / 196, 1e-9) << t.text;
        EXPECT_NEAR(t.height, 22 * 72.0 / 196, 1e-9) << t.text;
    }
}

} // namespace
} // namespace kfx::ocr
