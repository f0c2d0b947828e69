// Highlights over the pages: from a rectangle of the page as stored to the
// image the viewer holds (its shape, its turns) and to the screen pixels the
// scale gives it; checked against independent results: the pixels a turned
// image really has, and the screen pixels painting maps to image pixels.
#include "fake_host.h"
#include "viewer/rotation.h"
#include "viewer/text_highlights.h"

#include <algorithm>
#include <optional>
#include <set>

using namespace kfx::test;
using kfx::RasterPage;
using kfx::platform::MonoBitmap;
using kfx::platform::Rgb;
using kfx::platform::RgbSurface;
using kfx::platform::ScaleMap;
using kfx::viewer::DeskRect;
using kfx::viewer::PixelPoint;
using kfx::viewer::TextHighlight;
using kfx::viewer::TurnFrame;

namespace {

// The black pixels' bounds in a viewer image (0 = black): [left, right) x
// [top, bottom); of those inside `within` when given.
DeskRect blackBounds(const MonoBitmap& image, std::optional<DeskRect> within = std::nullopt)
{
    std::int64_t l = image.width(), t = image.height(), r = -1, b = -1;
    for (unsigned y = 0; y < image.height(); ++y)
        for (unsigned x = 0; x < image.width(); ++x)
            if (!image.pixel(x, y) && (!within || (x >= within->left && x < within->right() && y >= within->top &&
                                                   y < within->bottom()))) {
                l = std::min<std::int64_t>(l, x);
                t = std::min<std::int64_t>(t, y);
                r = std::max<std::int64_t>(r, x);
                b = std::max<std::int64_t>(b, y);
            }
    return r < 0 ? DeskRect{} : DeskRect{l, t, r - l + 1, b - t + 1};
}

} // namespace

TEST(ScaledSpan, MatchesTheMapPixelByPixel)
{
    struct Case {
        const char* name;
        unsigned mult, div;
    };
    const Case cases[] = {{"1:1", 1, 1}, {"half", 1, 2}, {"double", 2, 1}, {"38 %", 38, 100},
                          {"three quarters", 3, 4}, {"150 %", 3, 2}, {"a quarter", 1, 4}};
    for (const Case& c : cases) {
        const ScaleMap map{c.mult, c.div};
        for (std::int64_t a = 0; a < 40; a += 3)
            for (std::int64_t b = a + 1; b < a + 30; b += 4) {
                // Every screen pixel whose image pixels meet [a, b).
                std::int64_t first = -1, end = -1;
                for (std::int64_t i = 0; i < 200; ++i)
                    if (map.last(i) >= a && map.first(i) < b) {
                        if (first < 0)
                            first = i;
                        end = i + 1;
                    }
                const auto [f, e] = kfx::viewer::scaledSpan(a, b, map);
                EXPECT_EQ(f, first) << c.name << " [" << a << ", " << b << ")";
                EXPECT_EQ(e, end) << c.name << " [" << a << ", " << b << ")";
            }
    }
}

TEST(DecodedRect, NormalPagesInTheViewersShape)
{
    std::int64_t l = 10, t = 5, r = 20, b = 8;
    kfx::viewer::decodedRect(true, true, false, l, t, r, b);
    EXPECT_EQ((std::vector<std::int64_t>{l, t, r, b}), (std::vector<std::int64_t>{10, 5, 20, 8})) << "fine: as stored";
    kfx::viewer::decodedRect(false, true, false, l, t, r, b);
    EXPECT_EQ((std::vector<std::int64_t>{l, t, r, b}), (std::vector<std::int64_t>{10, 10, 20, 16})) << "rows doubled";
    l = 10, t = 5, r = 21, b = 8;
    kfx::viewer::decodedRect(false, false, true, l, t, r, b);
    EXPECT_EQ((std::vector<std::int64_t>{l, t, r, b}), (std::vector<std::int64_t>{5, 5, 11, 8})) << "half width";
}

// The frame follows the turns a page takes, each as rotateImage turns it:
// one black pixel, turned, lands where the frame says.
TEST(TurnFrame, FollowsTheImageThroughEveryTurn)
{
    struct Case {
        const char* name;
        std::vector<int> turns;
    };
    const Case cases[] = {{"right", {1}},          {"left", {3}},           {"half", {2}},
                          {"right twice", {1, 1}}, {"left twice", {3, 3}},  {"right then left", {1, 3}},
                          {"left then right", {3, 1}}, {"right four times", {1, 1, 1, 1}},
                          {"half then left", {2, 3}}};
    // 40 x 21: rows padded to 48 pixels; 21 lines pad to 32 when turned.
    for (const Case& c : cases)
        for (const PixelPoint at : {PixelPoint{0, 0}, PixelPoint{39, 20}, PixelPoint{7, 13}, PixelPoint{25, 2}}) {
            TMemoryBitmapDesc entry;
            entry.Bitmap = MonoBitmap::create(40, 21);
            entry.Width = 40;
            entry.Height = 21;
            for (unsigned y = 0; y < 21; ++y)
                for (unsigned x = 0; x < 40; ++x)
                    entry.Bitmap->setPixel(x, y, !(x == at.x && y == at.y));
            TurnFrame frame;
            for (const int code : c.turns) {
                const unsigned w = entry.Bitmap->width(), h = entry.Bitmap->height();
                const auto padded = static_cast<unsigned>(entry.Bitmap->stride() * 8);
                ASSERT_EQ(kfx::viewer::rotateImage(entry, code), 0);
                frame.turn(code, w, h, padded);
            }
            const DeskRect black = blackBounds(*entry.Bitmap);
            const PixelPoint mapped = frame.map(at.x, at.y);
            EXPECT_EQ((PixelPoint{black.left, black.top}), mapped)
                << c.name << ": pixel " << at.x << "," << at.y << " is at " << black.left << "," << black.top
                << ", the frame says " << mapped.x << "," << mapped.y;
        }
}

class Highlights : public ViewerTest {
protected:
    // A page with a black block where a word would be.
    static constexpr unsigned kLeft = 300, kTop = 80, kWidth = 140, kHeight = 30;

    std::string blockFax(bool fine)
    {
        RasterPage page(1728, fine ? 400 : 200, fine);
        page.fillRect(kLeft, kTop, kWidth, kHeight);
        return fax(fine ? "fine.apf" : "normal.apf", {page, page});
    }
    TextHighlight block(unsigned page, bool current = false) const
    {
        return {page, static_cast<std::int32_t>(kLeft), static_cast<std::int32_t>(kTop),
                static_cast<std::int32_t>(kLeft + kWidth), static_cast<std::int32_t>(kTop + kHeight), current};
    }
};

TEST_F(Highlights, LieOverTheirWordsAtEveryTurn)
{
    for (const bool fine : {true, false}) {
        ASSERT_EQ(load(blockFax(fine)), 0);
        // Turned right and round again, and left: each way the block lies
        // where the image has it.
        for (const int rotation : {1, 2, 3, 0, 3, 2, 1, 0, 2}) {
            send(apw_ViewSetRotation, static_cast<WPARAM>(rotation));
            DeskRect image;
            ASSERT_TRUE(v().imageRectOf(1, kLeft, kTop, kLeft + kWidth, kTop + kHeight, image));
            EXPECT_EQ(image, blackBounds(*v().Pages[0].Bitmap))
                << (fine ? "fine" : "normal") << " page turned to " << rotation;
        }
    }
}

TEST_F(Highlights, OnTheDeskAtTheScaleAndInTheContinuousView)
{
    ASSERT_EQ(load(blockFax(false)), 0);
    send(apw_ViewSetRotation, 1);
    setScale(1, 2, 1, 2);
    v().setHighlights({block(1)});
    DeskRect image, desk;
    ASSERT_TRUE(v().imageRectOf(1, kLeft, kTop, kLeft + kWidth, kTop + kHeight, image));
    ASSERT_TRUE(v().highlightOnDesk(v().Highlights[0], desk));
    const DeskRect page = v().Desk.page(1);
    EXPECT_EQ(desk, (DeskRect{page.left + image.left / 2, page.top + image.top / 2,
                              (image.right() + 1) / 2 - image.left / 2, (image.bottom() + 1) / 2 - image.top / 2}));

    // Continuous: the second page's highlight lies on the second page.
    send(apw_ViewSetPageLayout, 1, 0);
    v().vShowPageTop(2);
    v().setHighlights({block(2, true)});
    ASSERT_TRUE(v().highlightOnDesk(v().Highlights[0], desk));
    const DeskRect second = v().Desk.page(2);
    EXPECT_GE(desk.left, second.left);
    EXPECT_GE(desk.top, second.top);
    EXPECT_LE(desk.right(), second.right());
    EXPECT_LE(desk.bottom(), second.bottom());
}

TEST_F(Highlights, ShowingOneTurnsToItsPageAndScrollsItIntoView)
{
    ASSERT_EQ(load(blockFax(true)), 0);
    host.client = {300, 200};
    send(WM_SIZE, 0, (200 << 16) | 300);
    v().setHighlights({block(1), block(2, true)});
    ASSERT_TRUE(v().vShowHighlight(1));
    EXPECT_EQ(v().CurPage, 2u);
    DeskRect desk;
    ASSERT_TRUE(v().highlightOnDesk(v().Highlights[1], desk));
    EXPECT_GE(desk.left, v().HorizPos);
    EXPECT_GE(desk.top, v().VertPos);
    EXPECT_LE(desk.right(), v().HorizPos + 300);
    EXPECT_LE(desk.bottom(), v().VertPos + 200);
    // Whitespace compression moves the page's rows: the highlight with them.
    send(apw_ViewSetWhitespace, 10, 2);
    ASSERT_TRUE(v().vShowHighlight(1));
    DeskRect image;
    ASSERT_TRUE(v().imageRectOf(2, kLeft, kTop, kLeft + kWidth, kTop + kHeight, image));
    EXPECT_EQ(image, blackBounds(*v().Pages[1].Bitmap));
    ASSERT_TRUE(v().highlightOnDesk(v().Highlights[1], desk));
    EXPECT_GE(desk.top, v().VertPos);
    EXPECT_LE(desk.bottom(), v().VertPos + 200);
}

// Whitespace compression shrinks the blank runs above, between and below
// two words: each word's highlight lies on its word as the compressed page
// shows it, at every turn; a box over both shrinks with the run between;
// one wholly in the dropped rows shows nowhere.
TEST_F(Highlights, FollowTheRowsWhitespaceCompressionLeaves)
{
    // Word A on the left, word B lower down on the right, 190 blank rows
    // between them (95 lines of a normal page, doubled as shown).
    struct Word {
        std::int32_t left, top, right, bottom;
    };
    for (const bool fine : {true, false}) {
        const unsigned scale = fine ? 1 : 2;
        const Word a{300, static_cast<std::int32_t>(80 / scale), 440, static_cast<std::int32_t>(110 / scale)};
        const Word b{800, static_cast<std::int32_t>(300 / scale), 900, static_cast<std::int32_t>(330 / scale)};
        RasterPage page(1728, 400 / scale, fine);
        for (const Word& w : {a, b})
            page.fillRect(static_cast<unsigned>(w.left), static_cast<unsigned>(w.top),
                          static_cast<unsigned>(w.right - w.left), static_cast<unsigned>(w.bottom - w.top));
        ASSERT_EQ(load(fax(fine ? "fine-words.apf" : "normal-words.apf", {page})), 0);
        // Equal thresholds also drop the blank lines at the page's end.
        for (const auto& [from, to] : {std::pair{20u, 4u}, std::pair{20u, 20u}})
        for (const int rotation : {0, 1, 2, 3, 0}) {
            send(apw_ViewSetWhitespace, from, to);
            send(apw_ViewSetRotation, static_cast<WPARAM>(rotation));
            const MonoBitmap& shown = *v().Pages[0].Bitmap;
            const std::string what = std::string(fine ? "fine" : "normal") + " page, " + std::to_string(from) +
                                     " lines to " + std::to_string(to) + ", turned to " + std::to_string(rotation);
            ASSERT_LT(rotation % 2 ? shown.width() : shown.height(), 400u / 2) << what << ": compressed";
            DeskRect imageA, imageB, both, dropped;
            ASSERT_TRUE(v().imageRectOf(1, a.left, a.top, a.right, a.bottom, imageA)) << what;
            ASSERT_TRUE(v().imageRectOf(1, b.left, b.top, b.right, b.bottom, imageB)) << what;
            EXPECT_EQ(imageA, blackBounds(shown, imageA)) << what << ": word A";
            EXPECT_EQ(imageB, blackBounds(shown, imageB)) << what << ": word B";
            // Together the two are every black pixel of the page.
            const DeskRect all = blackBounds(shown);
            const std::int64_t l = std::min(imageA.left, imageB.left), t = std::min(imageA.top, imageB.top);
            EXPECT_EQ(all, (DeskRect{l, t, std::max(imageA.right(), imageB.right()) - l,
                                     std::max(imageA.bottom(), imageB.bottom()) - t}))
                << what;
            ASSERT_TRUE(v().imageRectOf(1, a.left, a.top, b.right, b.bottom, both)) << what;
            EXPECT_EQ(both, all) << what << ": a box over both";
            EXPECT_FALSE(v().imageRectOf(1, a.left, a.bottom + 40 / static_cast<std::int32_t>(scale), a.right,
                                         a.bottom + 60 / static_cast<std::int32_t>(scale), dropped))
                << what << ": rows that were dropped";
        }
        send(apw_ViewSetWhitespace, 0, 0);
    }
}

TEST_F(Highlights, PaintedOverThePageTheCurrentOneStronger)
{
    ASSERT_EQ(load(blockFax(true)), 0);
    host.client = {800, 300};
    send(WM_SIZE, 0, (300 << 16) | 800);
    v().setHighlights({{1, 100, 20, 200, 60, false}, block(1, true)});
    std::vector<Rgb> pixels(800 * 300, 0);
    RgbSurface surface{pixels.data(), 800, 300, 800};
    TPaintRequest req{&surface, {0, 0, 800, 300}};
    send(WM_PAINT, 0, reinterpret_cast<LPARAM>(&req));
    const auto at = [&](std::int64_t pageX, std::int64_t pageY) {
        const DeskRect page = v().Desk.page(1);
        return surface.at(static_cast<int>(page.left + pageX - v().HorizPos),
                          static_cast<int>(page.top + pageY - v().VertPos));
    };
    using kfx::platform::blendRgb;
    EXPECT_EQ(at(150, 40), blendRgb(kfx::viewer::kHighlightColour, kfx::platform::kWhite, kfx::viewer::kHighlightShare));
    EXPECT_EQ(at(kLeft + 5, kTop + 5),
              blendRgb(kfx::viewer::kCurrentHighlightColour, kfx::platform::kBlack, kfx::viewer::kCurrentHighlightShare));
    EXPECT_EQ(at(kLeft + 5, kTop + kHeight + 5), kfx::platform::kWhite) << "beside the highlight the page is as it was";
}
